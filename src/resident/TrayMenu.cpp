#include "resident/TrayMenu.h"

#include "pictures/Pictures.h"
#include "resident/MenuFace.h"
#include "store/SettingsFile.h"

namespace bq {

namespace {
constexpr std::uint32_t kMfBitmap = 4;  // MF_BITMAP, addressed by command (MF_BYCOMMAND 0)

void fillSlot(platform::ResidentWindow& form00, int n, const Text& entry, const platform::Platform& platform) {
    platform::PictureBox& box = form00.Picture1(n);
    platform::PictureBox& work = form00.PicWK();

    const Text iconPath = menuIconPath(entry);
    work.setPicture({});
    std::int16_t drawn = 0;
    DrawFileIcon(0, iconPath, work, drawn, platform.system);
    if (drawn == -1) {
        work.setPicture(work.image());
        box.setPicture({});
        PaintScaled(work, box, 0.5f);
    } else {
        box.setPicture(form00.PicNASI().picture());
    }

    const Text name = menuDisplayName(entry);
    const std::int32_t bytes = AnsiByteLength(name, platform.codePage);
    box.setWidth(menuFaceWidth(bytes));
    platform.system.textOut(box.hdc(), 20, 3, platform.codePage.toAnsi(name), bytes);
    box.setPicture(box.image());

    form00.P_TSK(n).setTag(entry);
    form00.P_TSK(n).setVisible(true);
}
}  // namespace

void BuildTrayMenu(platform::ResidentWindow& form00, SharedValues& shared, const platform::Platform& platform) {
    const std::int16_t last = shared.maxEntries;
    for (int k = 0; k <= last; ++k) {
        form00.P_TSK(k).setVisible(false);
        form00.Picture1(k).setPicture({});
        form00.Picture1(k).setWidth(20);
    }

    ResidentSettings file = readForResident(shared.iniPath, platform.files, platform.codePage);
    if (file.outcome == ReadOutcome::Missing) {
        shared.launcherTitle = form00.form().caption();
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
        fillSlot(form00, n, entry, platform);
        ++n;
    }
    const platform::Handle hwnd = form00.form().hwnd();
    for (int i = 0; i < n; ++i) SetMenuItemPicture(hwnd, 0, i, form00.Picture1(i), platform.system);
}

void SetMenuItemPicture(platform::Handle hwnd, std::int32_t menuPos, std::int32_t itemPos,
                        const platform::PictureBox& box, platform::System& system) {
    const platform::Handle bar = system.getMenu(hwnd);
    const platform::Handle dropDown = system.getSubMenu(bar, menuPos);
    const std::uint32_t id = system.getMenuItemID(dropDown, itemPos);
    const platform::Picture picture = box.picture();
    const platform::Handle bitmap = picture ? picture->handle : 0;
    system.modifyMenu(bar, id, kMfBitmap, id, bitmap);
}

}  // namespace bq
