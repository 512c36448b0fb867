// Picture objects from icon files and handles, shell icons drawn into a box, and the
// scaled painting the menu faces use.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "pictures/Pictures.h"

namespace bq::test {
namespace {

// Each test gets a fresh ProgramFolder. sys() is the headless system that records calls and gives
// the answers the picture functions are handed.
class PicturesTest : public ::testing::Test {
protected:
    ProgramFolder pf;
    HeadlessSystem& sys() { return pf.hp.system; }
};

TEST_F(PicturesTest, IconFromFileAsksTheSystemOnlyForAUsableRequest) {
    // The fake extraction returns 1 for the text file and a handle only for index 0 of the icon
    // file. It returns 0 everywhere else. The test expects no picture for an answer of 1 as well
    // as for 0.
    sys().extractAnswer = [](TextView path, std::int32_t index) -> platform::Handle {
        if (path == u"C:\\app\\text.txt") return 1;         // no file with icons
        if (path == u"C:\\app\\one.ico") return index == 0 ? 0x500 : 0;
        return 0;
    };
    // A negative index and an empty path are both turned away before the system is asked. The
    // journal check just below shows this.
    EXPECT_EQ(IconFromFile(u"C:\\app\\one.ico", -1, sys()), nullptr);
    EXPECT_EQ(IconFromFile(u"", 0, sys()), nullptr);
    EXPECT_FALSE(pf.hp.journal.has("extractIcon")) << "neither asks the system";
    EXPECT_EQ(IconFromFile(u"C:\\app\\text.txt", 0, sys()), nullptr);
    EXPECT_EQ(IconFromFile(u"C:\\app\\one.ico", 1, sys()), nullptr);
    platform::Picture p = IconFromFile(u"C:\\app\\one.ico", 0, sys());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, platform::PictureKind::Icon);
    EXPECT_EQ(p->handle, 0x500u);
    // Dropping the picture gives handle 0x500 back to the system exactly once, so the picture owns
    // the extracted icon.
    p.reset();
    EXPECT_EQ(sys().releasedPictures, (std::vector<platform::Handle>{0x500})) << "the picture owns its icon";
}

TEST_F(PicturesTest, HandleToPictureFindsTheKindFromTheHandle) {
    // objectTypes is the type the fake system reports for each handle. Handle 0x99 is unknown to
    // it, and 0x40 is a kind of object that no picture is made from.
    sys().objectTypes = {{0x10, platform::kObjBitmap}, {0x20, platform::kObjMetafile},
                         {0x30, platform::kObjEnhMetafile}, {0x40, 1 /* a pen */}};
    struct Case {
        platform::Handle handle;
        std::int32_t typeIn, typeOut;
        bool made;
    } cases[] = {
        {0x10, 0, 1, true}, {0x20, 9, 2, true}, {0x30, -1, 4, true}, {0x99, 0, 3, true},  // no GDI object: an icon
        {0x40, 0, 0, false},                                                                 // unchanged
        {0x40, 3, 3, true},                                                                  // given types are trusted
        {0, 1, 1, false},
    };
    // Each case passes type by reference, and HandleToPicture writes back the kind it chose. An
    // unusable object with type 0 leaves type at 0 and makes nothing. A zero handle makes nothing
    // and keeps the given type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        std::int32_t type = c.typeIn;
        platform::Picture p = HandleToPicture(c.handle, type, 0x77, 5, 6, sys());
        EXPECT_EQ(type, c.typeOut);
        ASSERT_EQ(p != nullptr, c.made);
        if (!p) continue;
        EXPECT_EQ(static_cast<int>(p->kind), c.typeOut);
        // Only kind 1 carries the palette 0x77, and only kind 2 carries the extents 5 by 6. Every
        // other kind leaves these fields zero.
        EXPECT_EQ(p->palette, c.typeOut == 1 ? 0x77u : 0u);
        EXPECT_EQ(p->xExtent, c.typeOut == 2 ? 5 : 0);
        EXPECT_EQ(p->yExtent, c.typeOut == 2 ? 6 : 0);
    }
}

TEST_F(PicturesTest, DrawFileIconDestroysWhatItGotDrawnOrNot) {
    HeadlessPictureBox box(sys(), {0, 0, 41, 41}, true);
    std::int16_t drawn = 7;
    // With no such file, drawn is set to 0 and nothing is painted. Handle 0 is still passed to
    // destroy, so the icon is destroyed whether or not one was drawn.
    DrawFileIcon(0, u"C:\\nowhere.exe", box, drawn, sys());
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(box.surface.empty());
    EXPECT_EQ(sys().destroyedIcons, (std::vector<platform::Handle>{0}));

    pf.write("app/x.exe", "MZ");
    // With the file present, drawn becomes -1 and one icon is painted. The first argument picks
    // the shell's small icon for 0 and the large one for 1, as the journal lines show.
    DrawFileIcon(0, u"C:\\app\\x.exe", box, drawn, sys());
    EXPECT_EQ(drawn, -1);
    ASSERT_EQ(box.surface.size(), 1u);
    EXPECT_EQ(box.surface[0].rfind("icon ", 0), 0u);
    EXPECT_EQ(sys().destroyedIcons.size(), 2u);
    EXPECT_TRUE(pf.hp.journal.has("shellFileIcon small C:\\app\\x.exe"));
    DrawFileIcon(1, u"C:\\app\\x.exe", box, drawn, sys());
    EXPECT_TRUE(pf.hp.journal.has("shellFileIcon large C:\\app\\x.exe"));
}

TEST_F(PicturesTest, PaintScaledReadsSourceUnitsAndHalvesThePicture) {
    HeadlessPictureBox source(sys(), {0, 0, 41, 41}, true);   // twips inside: 37 px = 555 twips
    HeadlessPictureBox target(sys(), {0, 0, 20, 20}, false);
    source.setPicture(sys().createPicture(platform::PictureKind::Bitmap, 0x60, 0, 0, 0));
    PaintScaled(source, target, 0.5f);
    ASSERT_EQ(target.surface.size(), 1u);
    // With factor 0.5 the destination size, 555 by 555, is half the source extent of 1110 by 1110
    // that is read from the source box.
    EXPECT_EQ(target.surface[0], "paint 96 to 0,0 555x555 from 0,0 1110x1110");
}

TEST_F(PicturesTest, SetFormIconFromFileLeavesAnEmptyIconWhenTheFileHasNone) {
    HeadlessForm form("F", 1, u"", {}, pf.hp.journal);
    EXPECT_NE(form.iconHandle(), 0u) << "the built-in icon";
    // The file gives no icon, so the built-in icon is replaced by none rather than kept.
    SetFormIconFromFile(form, u"C:\\app\\Bramblequill.ICO", sys());
    EXPECT_EQ(form.iconHandle(), 0u);
}

}  // namespace
}  // namespace bq::test
