#pragma once
// The launch menu: 31 slots P_TSK(0..30), rebuilt from the settings file, each item's
// face the file's icon at half size and its short name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/Shared.h"
#include "platform/Forms.h"

namespace bq {

// The faces of the launch menu, kept for the life of the process: what the shell told
// about an entry's icon is asked again only once the file that gives the icon is no longer
// as it was. A build keeps the faces of the entries it shows and lets the others go.
// Only what the file's stamp vouches for is kept: an icon of a file that is no shortcut,
// or the placeholder of a file that is not there. The shell reads a shortcut's icon from
// a target the stamp does not cover, and a placeholder for a file that is there means the
// shell could not answer this time (a network path that was down).
class MenuFaces {
public:
    struct Face {
        platform::FileStamp stamp;  // of the file that gave the icon, when the face was made
        platform::Picture picture;  // the composed face
        std::int16_t width = 0;     // the outer width of its slot's box
        bool fromIcon = false;      // made from the shell's icon, else from the placeholder
    };
    // The face made for `entry` while its icon file had `stamp`; null when there is none or
    // the file system could not tell.
    const Face* find(TextView entry, const platform::FileStamp& stamp) const;
    // The current build shows `face` for `entry`; kept when its stamp vouches for it (see
    // above).
    void use(TextView entry, Face face);
    // The current build is over: the faces it did not use are let go.
    void endBuild();
    // Every face is drawn anew from the next build on.
    void forgetAll() {
        kept_.clear();
        used_.clear();
    }
    // The face kept for `entry` whatever its file is now; null when none is kept.
    const Face* anyKept(TextView entry) const;

private:
    std::map<Text, Face, std::less<>> kept_, used_;
};

// The faces of entries whose files may make a look-up wait (lookUpWaitsOn): their files are
// looked up away from the window thread, and an answer is drawn by the next build. Until
// then such an entry shows the face it showed last, else the face kept for it, else the
// placeholder. At most one look-up per entry is on its way, whatever the builds meanwhile:
// one that never returns does not make another start behind it.
class AsideFaces {
public:
    // What a look-up found: the stamp of the entry's icon file and the shell's small icon
    // for it (0: none), which the build that draws it destroys.
    struct Answer {
        platform::FileStamp stamp;
        platform::Handle icon = 0;
    };
    // `redraw` is called on the window thread when an answer changes what an entry would
    // show; the menu is then to be built again, once no popup menu is on the screen.
    AsideFaces(platform::System& system, std::function<void()> redraw);
    ~AsideFaces();
    AsideFaces(const AsideFaces&) = delete;
    AsideFaces& operator=(const AsideFaces&) = delete;

    // A build shows `entries` from now on. The list's generation grows when they differ from
    // the last build's; what is known of entries no longer listed is let go.
    void beginBuild(const std::vector<Text>& entries);
    void endBuild() { building_ = false; }
    // The entries the last build showed.
    const std::vector<Text>& listed() const { return listed_; }
    // Whether this build starts a look-up for `entry`: none is on its way, and either the
    // list was read afresh (`answersOnly` false) or the entry has no face yet.
    bool wantsLookUp(TextView entry, bool answersOnly) const;
    // Starts looking up `entry`'s icon file `named` aside, a look-up that may wait on the
    // drive of `waitsOn`; answers the work's number.
    std::uint32_t lookUp(const Text& entry, const Text& named, const platform::Platform& platform, TextView waitsOn);
    // The answer that came for `entry` since its face was last drawn, taken.
    std::optional<Answer> takeAnswer(TextView entry);
    // The face `entry` showed last; null when none.
    const MenuFaces::Face* shown(TextView entry) const;
    void setShown(TextView entry, MenuFaces::Face face);
    // Entries whose look-up is on its way.
    bool pending(TextView entry) const;
    // Every face is drawn anew; look-ups on their way stay so.
    void forgetFaces();
    // The menu is about to open: every listed entry whose icon could not be had (its face
    // is the placeholder while its file was not found missing) is looked up again, unless
    // its look-up is on its way. Its answer is drawn by the next build, as any answer is.
    void askAgain(const platform::Platform& platform);
    // An answer arrived on the window thread: kept for the next build when its entry is
    // still listed and it tells something new, else let go.
    void answered(const Text& entry, std::uint64_t generation, Answer answer);

private:
    struct Record {
        bool pending = false;
        std::optional<Answer> fresh;
        std::optional<MenuFaces::Face> face;
    };
    void release(std::optional<Answer>& answer);

    platform::System& system_;
    std::function<void()> redraw_;
    std::map<Text, Record, std::less<>> records_;
    std::vector<Text> listed_;
    std::uint64_t generation_ = 0;
    bool building_ = false;
    // Answers that arrive after this is gone find it expired and only let their icon go.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Rebuilds every slot from the settings file and sets the title and start-up flag. An
// entry whose face is in `faces` for its icon file as that file is now shows that face.
// With `aside` (and the platform's AsideWork), an entry whose look-up may wait is looked
// up aside (see AsideFaces); `answersOnly`: the build draws answers that came, and starts
// look-ups only for entries that have no face yet; it shows the entries of the last build
// without reading the settings file again (a change of the file rebuilds in full), which
// may lie on a share that does not answer.
void BuildTrayMenu(platform::ResidentWindow& form00, SharedValues& shared, const platform::Platform& platform,
                   MenuFaces& faces, AsideFaces* aside = nullptr, bool answersOnly = false);

// Puts box's picture on item `itemPos` of drop-down `menuPos` of the window's menu bar,
// with `name`, the short name drawn on it, as what a screen reader speaks for it.
void PutMenuItemFace(platform::Handle hwnd, std::int32_t menuPos, std::int32_t itemPos,
                     const platform::PictureBox& box, TextView name, platform::System& system);

}  // namespace bq
