#include "resident/TrayMenu.h"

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
std::int16_t composeFace(platform::ResidentWindow& form00, int n, const Text& entry, const Text& iconPath,
                         const MenuFaceLayout& layout, const platform::Platform& platform, bool& fromIcon) {
    platform::PictureBox& box = form00.Picture1(n);
    platform::PictureBox& work = form00.PicWK();

    work.setPicture({});
    std::int16_t drawn = 0;
    DrawFileIcon(0, iconPath, work, drawn, platform.system);
    // An icon drawn on a work surface that cannot be read back shows as the placeholder.
    platform::Picture icon = drawn == -1 ? work.image() : platform::Picture();
    fromIcon = icon != nullptr;
    if (fromIcon) {
        work.setPicture(std::move(icon));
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
              const platform::Platform& platform, MenuFaces& faces) {
    platform::PictureBox& box = form00.Picture1(n);
    const Text named = menuIconPath(entry);
    const Text iconPath = followLauncherDrive(named, named, platform.system.programFolder(), platform.files);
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
}  // namespace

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
                   MenuFaces& faces) {
    const std::int16_t last = shared.maxEntries;
    const MenuFaceLayout layout = menuFaceLayout(platform.system.screen());
    for (int k = 0; k <= last; ++k) {
        form00.P_TSK(k).setVisible(false);
        form00.Picture1(k).setPicture({});
        form00.Picture1(k).setWidth(layout.emptyWidth());
        form00.Picture1(k).setHeight(layout.outerHeight());
    }

    ResidentSettings file = readForResident(shared.iniPath, platform.files, platform.codePage);
    if (file.outcome == ReadOutcome::Missing) {
        shared.launcherTitle = form00.form().caption();
        faces.endBuild();
        return;
    }
    // An unreadable file shows no entries but keeps the launcher usable under its name.
    shared.launcherTitle = file.title.empty() ? Text(kAppTitle) : file.title;
    shared.autoLaunch = file.autoLaunch;

    // A hand-edited file may hold more lines than there are slots; those stay in the
    // file (the settings window keeps them) but have no place in the menu.
    int n = 0;
    for (const Text& entry : file.entries) {
        if (n > last) break;
        fillSlot(form00, n, entry, layout, platform, faces);
        ++n;
    }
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
