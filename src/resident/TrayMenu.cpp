#include "resident/TrayMenu.h"

#include <algorithm>

#include "pictures/Pictures.h"
#include "resident/LauncherDrive.h"
#include "resident/MenuFace.h"
#include "resident/MenuKeys.h"
#include "store/SettingsFile.h"

namespace bq {

namespace {
// Composes the face of slot n on its box at the display's scale: the icon that the shell
// gives for the entry's icon file, which it draws at the standard icon size, brought down
// to the small icon size (one half at 96 DPI), or the placeholder at that size; then the
// entry's short name. Answers the box's new outer width; `fromIcon` tells whether the
// shell gave an icon.
// `icon`: the shell's icon as a look-up aside found it (destroyed here); none: the shell is
// asked for the icon of `iconPath` now.
std::int16_t composeFace(platform::ResidentWindow& form00, int n, const Text& entry, const Text& iconPath,
                         const MenuFaceLayout& layout, const platform::Platform& platform, bool& fromIcon,
                         std::optional<platform::Handle> icon = std::nullopt) {
    platform::PictureBox& box = form00.Picture1(n);
    platform::PictureBox& work = form00.PicWK();

    work.setPicture({});
    std::int16_t drawn = 0;
    if (icon)
        DrawIconHandle(*icon, work, drawn, platform.system);
    else
        DrawFileIcon(0, iconPath, work, drawn, platform.system);
    // An icon drawn on a work surface that cannot be read back shows as the placeholder.
    platform::Picture drawnIcon = drawn == -1 ? work.image() : platform::Picture();
    fromIcon = drawnIcon != nullptr;
    if (fromIcon) {
        work.setPicture(std::move(drawnIcon));
        box.setPicture({});
        PaintScaled(work, box, static_cast<float>(layout.iconScale));
    } else if (layout.icon == kPlaceholderPixels) {
        box.setPicture(form00.PicNASI().picture());
    } else {
        // The placeholder exists at 16 pixels only: it is enlarged to the icon's size.
        box.setPicture({});
        PaintScaled(form00.PicNASI(), box, static_cast<float>(layout.icon) / kPlaceholderPixels);
    }

    const Text name = menuDisplayName(entry);
    const std::int32_t bytes = AnsiByteLength(name, platform.codePage);
    const Bytes ansi = platform.codePage.toAnsi(name);
    // The work box draws in the same form font as the face's box, which has yet to grow.
    const std::int16_t width = layout.outerWidth(bytes, platform.system.textWidth(work.hdc(), ansi));
    box.setWidth(width);
    platform.system.textOut(box.hdc(), layout.textX, layout.textY, ansi, bytes);
    box.setPicture(box.image());
    return width;
}

void fillSlot(platform::ResidentWindow& form00, int n, const Text& entry, const MenuFaceLayout& layout,
              const platform::Platform& platform, MenuFaces& faces, DriveKinds& drives) {
    platform::PictureBox& box = form00.Picture1(n);
    const Text named = menuIconPath(entry);
    const Text iconPath = followLauncherDrive(named, named, platform.system.programFolder(), drives);
    const platform::FileStamp stamp = platform.files.stamp(iconPath);
    if (const MenuFaces::Face* kept = faces.find(entry, stamp)) {
        // The icon file is as it was when this face was made: the same face, pixel for
        // pixel, without asking the shell again.
        box.setWidth(kept->width);
        box.setPicture(kept->picture);
        faces.use(entry, *kept);
    } else {
        bool fromIcon = false;
        const std::int16_t width = composeFace(form00, n, entry, iconPath, layout, platform, fromIcon);
        faces.use(entry, {stamp, box.picture(), width, fromIcon});
    }
    form00.P_TSK(n).setTag(entry);
    form00.P_TSK(n).setVisible(true);
}

// A slot whose entry is looked up aside: no look-up here, only what is known.
void fillAsideSlot(platform::ResidentWindow& form00, int n, const Text& entry, const MenuFaceLayout& layout,
                   const platform::Platform& platform, MenuFaces& faces, AsideFaces& aside) {
    platform::PictureBox& box = form00.Picture1(n);
    auto show = [&](const MenuFaces::Face& face) {
        box.setWidth(face.width);
        box.setPicture(face.picture);
    };
    if (std::optional<AsideFaces::Answer> answer = aside.takeAnswer(entry)) {
        bool fromIcon = false;
        const std::int16_t width = composeFace(form00, n, entry, Text(), layout, platform, fromIcon, answer->icon);
        MenuFaces::Face face{answer->stamp, box.picture(), width, fromIcon};
        faces.use(entry, face);
        aside.setShown(entry, std::move(face));
    } else if (const MenuFaces::Face* last = aside.shown(entry)) {
        show(*last);
    } else if (const MenuFaces::Face* kept = faces.anyKept(entry)) {
        // Made when the file last answered: kept on until a look-up tells otherwise.
        show(*kept);
        faces.use(entry, *kept);
        aside.setShown(entry, *kept);
    } else {
        // Nothing known yet: the placeholder with the name, as for a file without an icon.
        bool fromIcon = false;
        const std::int16_t width = composeFace(form00, n, entry, Text(), layout, platform, fromIcon, 0);
        aside.setShown(entry, {platform::FileStamp{}, box.picture(), width, false});
    }
    form00.P_TSK(n).setTag(entry);
    form00.P_TSK(n).setVisible(true);
}
}  // namespace

const MenuFaces::Face* MenuFaces::anyKept(TextView entry) const {
    for (const auto* faces : {&used_, &kept_}) {
        auto it = faces->find(entry);
        if (it != faces->end()) return &it->second;
    }
    return nullptr;
}

AsideFaces::AsideFaces(platform::System& system, std::function<void()> redraw)
    : system_(system), redraw_(std::move(redraw)) {}

AsideFaces::~AsideFaces() {
    for (auto& [entry, record] : records_) release(record.fresh);
}

void AsideFaces::release(std::optional<Answer>& answer) {
    if (answer && answer->icon != 0) system_.destroyIcon(answer->icon);
    answer.reset();
}

void AsideFaces::beginBuild(const std::vector<Text>& entries) {
    building_ = true;
    if (entries == listed_) return;
    ++generation_;
    listed_ = entries;
    for (auto it = records_.begin(); it != records_.end();) {
        if (std::find(listed_.begin(), listed_.end(), it->first) != listed_.end()) {
            ++it;
            continue;
        }
        release(it->second.fresh);
        it->second.face.reset();
        // A look-up on its way stays counted, so that the entry, listed again, does not
        // start a second one behind it.
        if (it->second.pending)
            ++it;
        else
            it = records_.erase(it);
    }
}

bool AsideFaces::wantsLookUp(TextView entry, bool answersOnly) const {
    auto it = records_.find(entry);
    if (it == records_.end()) return true;
    if (it->second.pending) return false;
    return !answersOnly || (!it->second.face && !it->second.fresh);
}

std::uint32_t AsideFaces::lookUp(const Text& entry, const Text& named, const platform::Platform& platform,
                                 TextView waitsOn) {
    Record& record = records_[entry];
    record.pending = true;
    auto found = std::make_shared<Answer>();
    const Text folder = platform.system.programFolder();
    platform::FileSystem* files = &platform.files;
    platform::System* system = &platform.system;
    // The work holds its own copies of the texts: nothing of the window's is touched
    // from the other thread.
    auto work = [found, named, folder, files, system] {
        const Text iconPath = followLauncherDrive(named, named, folder, *files);
        found->stamp = files->stamp(iconPath);
        found->icon = system->shellFileIcon(iconPath, true);
    };
    auto done = [this, alive = std::weak_ptr<bool>(alive_), found, entry, asked = generation_, system] {
        if (alive.expired()) {
            if (found->icon != 0) system->destroyIcon(found->icon);
            return;
        }
        answered(entry, asked, *found);
    };
    return platform.aside->start(waitsOn, std::move(work), std::move(done));
}

std::optional<AsideFaces::Answer> AsideFaces::takeAnswer(TextView entry) {
    auto it = records_.find(entry);
    if (it == records_.end() || !it->second.fresh) return std::nullopt;
    std::optional<Answer> out = it->second.fresh;
    it->second.fresh.reset();
    return out;
}

const MenuFaces::Face* AsideFaces::shown(TextView entry) const {
    auto it = records_.find(entry);
    return it != records_.end() && it->second.face ? &*it->second.face : nullptr;
}

void AsideFaces::setShown(TextView entry, MenuFaces::Face face) {
    records_[Text(entry)].face = std::move(face);
}

bool AsideFaces::pending(TextView entry) const {
    auto it = records_.find(entry);
    return it != records_.end() && it->second.pending;
}

void AsideFaces::forgetFaces() {
    for (auto& [entry, record] : records_) record.face.reset();
}

void AsideFaces::askAgain(const platform::Platform& platform) {
    if (!platform.aside || building_) return;
    DriveKinds drives(platform.files);
    for (const Text& entry : listed_) {
        auto it = records_.find(entry);
        if (it == records_.end() || it->second.pending || it->second.fresh || !it->second.face) continue;
        const MenuFaces::Face& face = *it->second.face;
        if (face.fromIcon || face.stamp.state == platform::FileStamp::State::Missing) continue;
        const Text named = menuIconPath(entry);
        // Asked again where the look-up goes, as the build asks it.
        if (const auto waitsOn = lookUpWaitsOn(named, platform.system.programFolder(), drives))
            lookUp(entry, named, platform, *waitsOn);
    }
}

void AsideFaces::answered(const Text& entry, std::uint64_t generation, Answer answer) {
    std::optional<Answer> incoming(answer);
    auto it = records_.find(entry);
    if (it == records_.end()) {
        release(incoming);
        return;
    }
    Record& record = it->second;
    record.pending = false;
    // Asked for a list that has changed since: worth drawing only while the entry is
    // still listed, wherever its slot is now.
    const bool listed = std::find(listed_.begin(), listed_.end(), entry) != listed_.end();
    if (generation != generation_ && !listed) {
        release(incoming);
        records_.erase(it);
        return;
    }
    // The file is as it was when the face shown was made: nothing new to draw.
    if (!record.fresh && record.face && answer.stamp.known() && record.face->stamp == answer.stamp &&
        record.face->fromIcon == (answer.icon != 0)) {
        release(incoming);
        return;
    }
    release(record.fresh);
    record.fresh = incoming;
    if (!building_) redraw_();
}

const MenuFaces::Face* MenuFaces::find(TextView entry, const platform::FileStamp& stamp) const {
    if (!stamp.known()) return nullptr;
    for (const auto* faces : {&used_, &kept_}) {
        auto it = faces->find(entry);
        if (it != faces->end() && it->second.stamp == stamp) return &it->second;
    }
    return nullptr;
}

namespace {
// The shell takes the icon of a shortcut from what it points to.
bool isShortcut(TextView path) {
    const Text upper = upperAscii(path);
    return upper.ends_with(u".LNK") || upper.ends_with(u".PIF");
}
}  // namespace

void MenuFaces::use(TextView entry, Face face) {
    using State = platform::FileStamp::State;
    const bool vouched = face.picture && (face.fromIcon ? face.stamp.state == State::Present &&
                                                             !isShortcut(menuIconPath(entry))
                                                       : face.stamp.state == State::Missing);
    if (vouched) used_.insert_or_assign(Text(entry), std::move(face));
}

void MenuFaces::endBuild() {
    kept_ = std::move(used_);
    used_.clear();
}

void BuildTrayMenu(platform::ResidentWindow& form00, SharedValues& shared, const platform::Platform& platform,
                   MenuFaces& faces, AsideFaces* aside, bool answersOnly) {
    const std::int16_t last = shared.maxEntries;
    const MenuFaceLayout layout = menuFaceLayout(platform.system.screen());
    for (int k = 0; k <= last; ++k) {
        form00.P_TSK(k).setVisible(false);
        form00.Picture1(k).setPicture({});
        form00.Picture1(k).setWidth(layout.emptyWidth());
        form00.Picture1(k).setHeight(layout.outerHeight());
    }

    // Answers arrive one by one, each with a build of its own: the list is read once per
    // change of the file, not once per answer.
    const bool listKnown = answersOnly && aside;
    ResidentSettings file;
    if (!listKnown) file = readForResident(shared.iniPath, platform.files, platform.codePage);
    if (!listKnown && file.outcome == ReadOutcome::Missing) {
        shared.launcherTitle = form00.form().caption();
        if (aside) {
            aside->beginBuild({});
            aside->endBuild();
        }
        faces.endBuild();
        return;
    }
    // An unreadable file shows no entries but keeps the launcher usable under its name.
    if (!listKnown) {
        shared.launcherTitle = file.title.empty() ? Text(kAppTitle) : file.title;
        shared.autoLaunch = file.autoLaunch;
    }

    // A hand-edited file may hold more lines than there are slots; those stay in the
    // file (the settings window keeps them) but have no place in the menu.
    std::vector<Text> shown = listKnown ? aside->listed() : std::vector<Text>();
    for (const Text& entry : file.entries) {
        if (static_cast<int>(shown.size()) > last) break;
        shown.push_back(entry);
    }
    const int n = static_cast<int>(shown.size());
    // Entries whose look-up may wait are looked up aside, all started before one bounded
    // wait for them together.
    std::vector<bool> isAside(shown.size(), false);
    DriveKinds drives(platform.files);
    if (aside && platform.aside) {
        aside->beginBuild(shown);
        std::vector<std::uint32_t> started;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const Text named = menuIconPath(shown[i]);
            // Judged where the look-up goes: a launcher on a stick may take the file from
            // its own drive.
            const std::optional<Text> waitsOn = lookUpWaitsOn(named, platform.system.programFolder(), drives);
            if (!waitsOn) continue;
            isAside[i] = true;
            if (aside->wantsLookUp(shown[i], answersOnly))
                started.push_back(aside->lookUp(shown[i], named, platform, *waitsOn));
        }
        if (!started.empty()) platform.aside->settle(started, kAsideWaitMs);
    }
    for (int i = 0; i < n; ++i) {
        if (aside && isAside[static_cast<std::size_t>(i)])
            fillAsideSlot(form00, i, shown[static_cast<std::size_t>(i)], layout, platform, faces, *aside);
        else
            fillSlot(form00, i, shown[static_cast<std::size_t>(i)], layout, platform, faces, drives);
    }
    if (aside) aside->endBuild();
    faces.endBuild();
    const platform::Handle hwnd = form00.form().hwnd();
    for (int i = 0; i < n; ++i)
        PutMenuItemFace(hwnd, 0, i, form00.Picture1(i), menuDisplayName(form00.P_TSK(i).tag()), platform.system);
}

void PutMenuItemFace(platform::Handle hwnd, std::int32_t menuPos, std::int32_t itemPos,
                     const platform::PictureBox& box, TextView name, platform::System& system) {
    const platform::Handle bar = system.getMenu(hwnd);
    const platform::Handle dropDown = system.getSubMenu(bar, menuPos);
    const std::uint32_t id = system.getMenuItemID(dropDown, itemPos);
    const platform::Picture picture = box.picture();
    system.setMenuItemFace(bar, id, picture ? picture->handle : 0, name, menuItemText(name));
}

}  // namespace bq
