#pragma once
// The launch menu: 31 slots P_TSK(0..30), rebuilt from the settings file, each item's
// face the file's icon at half size and its short name.
#include <map>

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

private:
    std::map<Text, Face, std::less<>> kept_, used_;
};

// Rebuilds every slot from the settings file and sets the title and start-up flag. An
// entry whose face is in `faces` for its icon file as that file is now shows that face.
void BuildTrayMenu(platform::ResidentWindow& form00, SharedValues& shared, const platform::Platform& platform,
                   MenuFaces& faces);

// Puts box's picture on item `itemPos` of drop-down `menuPos` of the window's menu bar,
// with `name`, the short name drawn on it, as what a screen reader speaks for it.
void PutMenuItemFace(platform::Handle hwnd, std::int32_t menuPos, std::int32_t itemPos,
                     const platform::PictureBox& box, TextView name, platform::System& system);

}  // namespace bq
