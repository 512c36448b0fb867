/*
 * Works out what a tray-menu entry shows and how big its face is. Entries are cut by the 1-based
 * positions that findFirst and findLast give (0 for none), and menuFaceLayout scales the 96-DPI
 * geometry that outerWidth turns into a width.
 */
#include "resident/MenuFace.h"

#include <algorithm>

#include "common/FindText.h"
#include "resident/LaunchTask.h"

namespace bq {

Text menuIconPath(TextView entry) {
    std::int32_t p = findFirst(upperAscii(entry), u".EXE");
    // Position p is 1-based, so p + 3 characters end with the "E": in "C:\A.EXE /x" the ".EXE" is
    // at 5 and the first 8 characters are kept.
    return p != 0 ? leftChars(entry, static_cast<std::size_t>(p) + 3) : Text(entry);
}

Text menuDisplayName(TextView entry) {
    const auto end = static_cast<std::int32_t>(entry.size()) + 1;
    std::int32_t d = findFirst(entry, u".");
    if (d == 0) d = end;
    std::int32_t s = findLast(leftChars(entry, static_cast<std::size_t>(d - 1)), u"\\");
    std::int32_t h = findFirst(entry, u"への");
    if (h == 0) h = end;
    std::int32_t e = std::min(d, h);
    // For "C:\Tools\app.exe": d = 13, s = 9 and e = 13, so the 3 characters after the "\" give
    // "app".
    if (e > s + 1) return midChars(entry, static_cast<std::size_t>(s) + 1, static_cast<std::size_t>(e - s - 1));
    return trimBlanks(entry);
}

std::optional<Text> nameCutByFolderDot(TextView entry) {
    const LaunchPlan plan = planLaunch(entry, u"");
    const TextView file = plan.way == LaunchPlan::Way::Command ? TextView(plan.program) : entry;
    // 1-based positions, 0 for none, as the display-name rule counts them.
    const std::int32_t nameStart = findLast(file, u"\\");
    const std::int32_t dot = findFirst(entry, u".");
    if (nameStart == 0 || dot == 0 || dot > nameStart) return std::nullopt;  // no "." before the file's name
    const std::int32_t toWard = findFirst(entry, u"への");
    if (toWard != 0 && toWard < dot) return std::nullopt;  // the earlier "への" decides, not the "."
    Text shown = menuDisplayName(entry);
    // Read as a 0-based index, nameStart starts just after the file's last "\", so this is the
    // display name of the file's own name with what follows it.
    if (shown == menuDisplayName(entry.substr(static_cast<std::size_t>(nameStart)))) return std::nullopt;
    return shown;
}

std::int32_t AnsiByteLength(TextView text, const platform::CodePage& codePage) { return codePage.byteLength(text); }

std::int16_t menuFaceWidth(std::int32_t bytes) { return MenuFaceLayout{}.outerWidth(bytes, 0); }

std::int32_t scalePixels(std::int32_t pixelsAt96, std::int32_t dpi) {
    if (dpi <= 0) dpi = 96;
    const std::int64_t scaled = static_cast<std::int64_t>(pixelsAt96) * dpi;
    // Adding half of 96 rounds to the nearest pixel: 3 pixels at 120 DPI is 360, plus 48 makes
    // 408, and 408 / 96 gives 4.
    return static_cast<std::int32_t>((scaled + 48) / 96);
}

MenuFaceLayout menuFaceLayout(const platform::ScreenMetrics& screen) {
    MenuFaceLayout l;
    l.icon = screen.smallIcon > 0 ? screen.smallIcon : scalePixels(16, screen.dpiY);
    const std::int32_t standard = screen.icon > 0 ? screen.icon : 2 * l.icon;
    l.iconScale = static_cast<double>(l.icon) / standard;
    l.textX = l.icon + scalePixels(4, screen.dpiX);
    l.textY = scalePixels(3, screen.dpiY);
    l.innerHeight = std::max(l.icon, scalePixels(16, screen.dpiY));
    l.margin = scalePixels(6, screen.dpiX);
    l.perByte = scalePixels(6, screen.dpiX);
    l.fitsName = screen.dpiX > 0 && screen.dpiX != 96;
    return l;
}

std::int16_t MenuFaceLayout::outerWidth(std::int32_t bytes, std::int32_t drawnWidth) const {
    const std::int64_t name = std::max<std::int64_t>(static_cast<std::int64_t>(perByte) * std::max(bytes, 0),
                                                     fitsName ? std::max(drawnWidth, 0) : 0);
    // At 96 DPI this is 20 + 6 x bytes + 6 + 2 + 2, which is 6 x bytes + 30.
    const std::int64_t w = textX + name + margin + border + border;
    return static_cast<std::int16_t>(std::min<std::int64_t>(w, INT16_MAX));
}

}  // namespace bq
