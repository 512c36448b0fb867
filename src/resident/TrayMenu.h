#pragma once
// The launch menu: 31 slots P_TSK(0..30), rebuilt from the settings file, each item's
// face the file's icon at half size and its short name.
#include "common/Shared.h"
#include "platform/Forms.h"

namespace bq {

// Rebuilds every slot from the settings file and sets the title and start-up flag.
void BuildTrayMenu(platform::ResidentWindow& form00, SharedValues& shared, const platform::Platform& platform);

// Puts box's picture on item `itemPos` of drop-down `menuPos` of the window's menu bar.
void SetMenuItemPicture(platform::Handle hwnd, std::int32_t menuPos, std::int32_t itemPos,
                        const platform::PictureBox& box, platform::System& system);

}  // namespace bq
