// The launcher at the display scales of today's machines: the menu faces and where the
// settings window opens, at 96, 120, 144 and 192 DPI, and at 120 DPI on the 9x family,
// whose "large fonts" keep the icons at 16 and 32 pixels.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "resident/MenuFace.h"

namespace bq::test {
namespace {

struct Scale {
    int dpi;
    bool family9x;
    // What the face looks like there: the icon's side, the standard icon's, where the
    // name goes, the inner height, the outer size of a face named "Editor" (6 bytes).
    int icon, standardIcon, textX, textY, innerHeight, editorWidth;
    // How the faces are painted, in twips: the shell's icon from the work box (615 twips
    // square outside, whole pixels, less its 2 pixel border) at one half; the placeholder
    // from its box of the same size, enlarged to the icon (null: set as it is, 16 pixels).
    const char* iconPaint;
    const char* placeholderPaint;
};

// At 96 DPI exactly the faces of old: 16 pixels high, the name at (20, 3), 6 x bytes + 30.
// At 192 DPI twice as tall and twice as wide, but for the box's 2 pixel border.
// The work box: 41 pixels at 96 DPI (37 inside, 555 twips), 51 at 120 (564), 62 at 144
// (580), 82 at 192 (585).
constexpr Scale kScales[] = {
    {96, false, 16, 32, 20, 3, 16, 66, "to 0,0 555x555 from 0,0 1110x1110", nullptr},
    {120, false, 20, 40, 25, 4, 20, 25 + 6 * 8 + 8 + 4, "to 0,0 564x564 from 0,0 1128x1128",
     "paint 153 to 0,0 564x564 from 0,0 451.2x451.2"},
    {144, false, 24, 48, 30, 5, 24, 30 + 6 * 9 + 9 + 4, "to 0,0 580x580 from 0,0 1160x1160",
     "paint 153 to 0,0 580x580 from 0,0 386.667x386.667"},
    {192, false, 32, 64, 40, 6, 32, 2 * 66 - 4, "to 0,0 585x585 from 0,0 1170x1170",
     "paint 153 to 0,0 585x585 from 0,0 292.5x292.5"},
    {120, true, 16, 32, 21, 4, 20, 21 + 6 * 8 + 8 + 4, "to 0,0 564x564 from 0,0 1128x1128", nullptr},
};

std::string scaleName(const Scale& s) { return std::to_string(s.dpi) + (s.family9x ? " DPI (9x)" : " DPI"); }

TEST(DisplayScale, TheFaceLayoutFollowsTheDpiAndTheSmallIconSize) {
    for (const Scale& s : kScales) {
        SCOPED_TRACE(scaleName(s));
        platform::headless::Journal journal;
        platform::headless::HeadlessCodePage cp;
        platform::headless::HeadlessSystem system(journal, cp);
        system.setDpi(s.dpi, s.family9x);
        EXPECT_DOUBLE_EQ(system.twipsPerPixelX(), 1440.0 / s.dpi);
        const MenuFaceLayout l = menuFaceLayout(system.screen());
        EXPECT_EQ(l.icon, s.icon);
        EXPECT_DOUBLE_EQ(l.iconScale, static_cast<double>(s.icon) / s.standardIcon);
        EXPECT_EQ(l.textX, s.textX);
        EXPECT_EQ(l.textY, s.textY);
        EXPECT_EQ(l.innerHeight, s.innerHeight);
        EXPECT_EQ(l.outerHeight(), s.innerHeight + 4);
        EXPECT_EQ(l.emptyWidth(), s.icon + 4);
        // The name as the headless font measures it never asks for more than the scaled
        // 6 pixels a byte here.
        EXPECT_EQ(l.outerWidth(6, system.textWidth(0, "Editor")), s.editorWidth);
    }
}

TEST(DisplayScale, AFontWiderThanItsShareWidensTheFaceExceptAt96Dpi) {
    // At 96 DPI the face keeps 6 x bytes + 30, whatever the font draws (as it always did).
    for (const MenuFaceLayout& at96 : {menuFaceLayout({}), menuFaceLayout({96, 96, 16, 32})}) {
        EXPECT_EQ(at96.outerWidth(6, 36), 66);
        EXPECT_EQ(at96.outerWidth(6, 50), 66);
        EXPECT_EQ(at96.outerWidth(6, -1), 66);
    }
    // At 144 DPI: 24 pixel icon, name at 30, 9 pixels a byte, a margin of 9, the border.
    const MenuFaceLayout at144 = menuFaceLayout({144, 144, 24, 48});
    EXPECT_EQ(at144.outerWidth(6, 54), 30 + 54 + 9 + 4);
    EXPECT_EQ(at144.outerWidth(6, 80), 30 + 80 + 9 + 4);
    EXPECT_EQ(at144.outerWidth(6, -1), 30 + 54 + 9 + 4);
    // Its largest width: MenuFace.WidthsBeyondSixteenBitsAreHeldAtTheLargest.
}

class DisplayScaleMenuTest : public ::testing::TestWithParam<Scale> {};

TEST_P(DisplayScaleMenuTest, FacesAreComposedAtTheDisplaysScale) {
    const Scale s = GetParam();
    ProgramFolder pf;
    pf.hp.system.setDpi(s.dpi, s.family9x);
    pf.write("Tools/Editor.exe", "MZ");
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Tools\\Editor.exe -n\r\nC:\\missing\\Editor.txt\r\n");
    Form00 form00(pf.hp.platform());
    form00.Form_Load();
    auto& resident = *pf.hp.forms.resident;

    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(resident.Picture1(k).width(), s.editorWidth);
        EXPECT_EQ(resident.Picture1(k).height(), s.innerHeight + 4);
    }
    EXPECT_EQ(resident.Picture1(2).width(), s.icon + 4) << "an unused slot is reset to the icon's room";
    EXPECT_EQ(resident.Picture1(2).height(), s.innerHeight + 4);

    // The shell's small icon, drawn at the standard size on the work box, is brought down
    // to the small icon's size on the face.
    const std::string icon = HeadlessPictureBox::describe(resident.item(1000).face);
    ASSERT_EQ(icon.rfind("paint ", 0), 0u) << icon;
    const auto workImage = static_cast<platform::Handle>(std::stoul(icon.substr(6)));
    const std::string standard = std::to_string(s.standardIcon);
    EXPECT_NE(HeadlessPictureBox::describe(workImage).find(" at 0,0 " + standard + "x" + standard), std::string::npos)
        << HeadlessPictureBox::describe(workImage);
    EXPECT_NE(icon.find(s.iconPaint), std::string::npos) << icon << " / " << s.iconPaint;
    const std::string text = "text \"Editor\" at " + std::to_string(s.textX) + "," + std::to_string(s.textY);
    EXPECT_NE(icon.find(text), std::string::npos) << icon;

    // The placeholder, stored at 16 pixels, stands at the icon's size.
    const std::string placeholder = HeadlessPictureBox::describe(resident.item(1001).face);
    if (s.placeholderPaint == nullptr) {
        EXPECT_EQ(placeholder.rfind("picture 153", 0), 0u) << placeholder;
    } else {
        EXPECT_EQ(placeholder.rfind(s.placeholderPaint, 0), 0u) << placeholder << " / " << s.placeholderPaint;
    }
    EXPECT_NE(placeholder.find(text), std::string::npos) << placeholder;
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, DisplayScaleMenuTest, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<Scale>& info) {
                             return std::to_string(info.param.dpi) + (info.param.family9x ? "Dpi9x" : "Dpi");
                         });

TEST(DisplayScale, TheSettingsWindowOpensCentredAndWhollyInsideTheWorkArea) {
    const platform::PixelRect screen{0, 0, 1024, 768};
    const platform::PixelRect work{0, 0, 1024, 738};  // a taskbar along the bottom
    struct Case {
        int width, height;
        platform::PixelRect work, want;
    } cases[] = {
        // 96 DPI: 6360 x 7830 twips are 424 x 522 pixels, centred on the screen as ever.
        {424, 522, work, {300, 123, 724, 645}},
        // 144 DPI: 636 x 783, more than the work area's height: cut down to it, on top.
        {636, 783, work, {194, 0, 830, 738}},
        // 192 DPI: 848 x 1044, which centred would put its title bar at y = -138.
        {848, 1044, work, {88, 0, 936, 738}},
        // Centred, it would run under a taskbar at the top: moved down below it.
        {400, 740, {0, 30, 1024, 768}, {312, 30, 712, 768}},
        // Too wide and too high for a work area off the screen's origin.
        {2000, 2000, {100, 50, 900, 700}, {100, 50, 900, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const platform::PixelRect got = platform::placeCentred(c.width, c.height, screen.right, screen.bottom, c.work);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
}

}  // namespace
}  // namespace bq::test
