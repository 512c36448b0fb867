// A shortcut whose target line is cut away to nothing by a group separator (code 29)
// before its drive path resolves to an empty target; the drop must then register
// nothing and say so, rather than report success for an entry that is never saved.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "settings/Form01.h"
#include "store/DropResolve.h"

namespace bq::test {
namespace {

TEST(DropEmptyTarget, RegistersNothingOnTheListOrTheDefaultTask) {
    const std::string file = "TITLE = T\r\nDEFLT = 1 0\r\nC:\\keep.exe\r\nC:\\a.txt\r\n";
    struct Case {
        const char* name;
        std::uint32_t platformId;
        std::string shortcut;
    } cases[] = {
        {"9x, separator first", 1, "\x1d:\\target.exe\r\n"},
        {"NT, separator first, empty follower", 2, "\x1d:\\target.exe\r\n$\r\n\r\nx\r\ny\r\nq\r\n"},
        {"NT, separator first, file ends after $", 2, "\x1d:\\target.exe\r\n$\r\n"},
    };
    for (const auto& c : cases) {
        for (bool onDefault : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onDefault ? ", on the default task" : ", on the list"));
            ProgramFolder pf;
            pf.hp.system.os.platformId = c.platformId;
            pf.write("links/x.lnk", c.shortcut);
            pf.writeIni(file);
            std::int16_t kind = 0;
            Text text;
            (void)ResolveDroppedFile(u"C:\\links\\x.lnk", kind, text, pf.hp.files, pf.hp.codePage, pf.hp.system);
            ASSERT_EQ(kind, kDropTarget);
            ASSERT_EQ(text, u"");

            SharedValues shared;
            shared.iniPath = u"C:\\app\\Bramblequill.ini";
            shared.maxEntries = kMaxEntries;
            Form01 form(pf.hp.platform(), shared, nullptr);
            form.Form_Load();
            const platform::DropData drop{true, {u"C:\\links\\x.lnk"}};
            if (onDefault)
                form.DEF_OLEDragDrop(drop, 1);
            else
                form.List1_OLEDragDrop(drop, 1);
            EXPECT_EQ(pf.iniUtf8(), file);
            EXPECT_EQ(form.window().List1().count(), 1);
            EXPECT_EQ(form.window().DEF().caption(), u"C:\\keep.exe");
            EXPECT_EQ(toUtf8(form.window().STATES().caption()).rfind("登録失敗", 0), 0u)
                << toUtf8(form.window().STATES().caption());
        }
    }
}

}  // namespace
}  // namespace bq::test
