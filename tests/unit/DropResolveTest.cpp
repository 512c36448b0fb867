#include "store/DropResolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/Headless.h"

namespace bq {
namespace {

using namespace std::string_literals;
using platform::headless::HeadlessCodePage;
using platform::headless::HeadlessSystem;
using platform::headless::Journal;
using platform::headless::MemoryFileSystem;

// ---------------------------------------------------------------------------------------
// Helpers.

// Shortcuts in memory, with every path the resolver reads noted in order.
struct Files {
    Files() {
        memory.currentFolder = u"C:\\";
        memory.failRead = [this](TextView path) {
            reads.emplace_back(path);
            return false;  // only noted
        };
    }
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    void put(TextView path, Bytes bytes) { memory.put(path, std::move(bytes)); }

    MemoryFileSystem memory;
    std::vector<Text> reads;
};

// The system the resolver asks, answering the version query as told.
struct System {
    Journal journal;
    HeadlessCodePage codePage;
    HeadlessSystem system{journal, codePage};
};

enum class Answer { Nine, NT, Fails, OtherId };

void answer(HeadlessSystem& system, Answer a) {
    switch (a) {
        case Answer::Nine: system.os = platform::OsVersion{4, 10, 2222, 1}; break;
        case Answer::NT: system.os = platform::OsVersion{5, 1, 2600, 2}; break;
        case Answer::Fails: system.versionQueryWorks = false; break;
        case Answer::OtherId: system.os = platform::OsVersion{3, 10, 0, 0}; break;
    }
}

const char* reasonName(DropReason r) {
    switch (r) {
        case DropReason::NotShortcut: return "NotShortcut";
        case DropReason::Target: return "Target";
        case DropReason::Network: return "Network";
        case DropReason::Unconfirmed: return "Unconfirmed";
        case DropReason::NothingRecognised: return "NothingRecognised";
        case DropReason::Unreadable: return "Unreadable";
    }
    return "?";
}

std::string join(std::initializer_list<std::string> lines, const std::string& end) {
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty() || &line != lines.begin()) out += end;
        out += line;
    }
    return out;
}
// Lines ended the usual way, the last one without its end.
std::string crlf(std::initializer_list<std::string> lines) { return join(lines, "\r\n"); }
// Lines ended with a bare CR, as the reading rule allows too.
std::string cr(std::initializer_list<std::string> lines) { return join(lines, "\r"); }

struct Outcome {
    DropReason reason;
    std::int16_t kind;
    Text text;
    int queries;
};

Outcome resolve(const Text& path, const Files& files, Answer platformAnswer, Text textBefore = u"before") {
    System s;
    answer(s.system, platformAnswer);
    std::int16_t kind = 99;
    Text text = std::move(textBefore);
    const DropReason reason = ResolveDroppedFile(path, kind, text, files.memory, s.codePage, s.system);
    return {reason, kind, text, s.system.versionQueries};
}

// ---------------------------------------------------------------------------------------
// GetPlatformKind.

struct PlatformCase {
    const char* name;
    Answer answer;
    std::int16_t kind;
};

class PlatformKind : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformKind, FollowsThePlatformId) {
    System s;
    answer(s.system, GetParam().answer);
    std::int16_t kind = 99;
    GetPlatformKind(kind, s.system);
    EXPECT_EQ(kind, GetParam().kind);
    EXPECT_EQ(s.system.versionQueries, 1);
}

INSTANTIATE_TEST_SUITE_P(Ids, PlatformKind,
                         ::testing::Values(PlatformCase{"NineFamily", Answer::Nine, 1},
                                           PlatformCase{"NtFamily", Answer::NT, 2},
                                           PlatformCase{"OtherId", Answer::OtherId, -1},
                                           PlatformCase{"QueryFails", Answer::Fails, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformKind, AFailedQueryIsUnknownWhateverTheRecordHolds) {
    System s;
    answer(s.system, Answer::NT);
    s.system.versionQueryWorks = false;  // the record is filled all the same
    std::int16_t kind = 99;
    GetPlatformKind(kind, s.system);
    EXPECT_EQ(kind, -1);
}

// ---------------------------------------------------------------------------------------
// Paths that are not shortcuts: registered as they are, never opened.

class NotAShortcut : public ::testing::TestWithParam<const char*> {};

TEST_P(NotAShortcut, IsRegisteredUnchangedAndNotOpened) {
    const Text path = fromUtf8(GetParam());
    Files files;
    const bool fileCanBeThere = path.size() > 3;  // none can at "", "D:" or "C:\"
    if (fileCanBeThere) files.put(path, "C:\\A\\a.exe");  // would resolve to something else if it were read
    const Outcome got = resolve(path, files, Answer::Nine);
    EXPECT_EQ(got.reason, DropReason::NotShortcut);
    EXPECT_EQ(got.kind, 4);
    EXPECT_EQ(got.text, path);
    EXPECT_TRUE(files.reads.empty());
    EXPECT_EQ(got.queries, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, NotAShortcut,
                         ::testing::Values("C:\\Links\\app.LNK", "C:\\Links\\app.Lnk",
                                           "C:\\Old.lnk\\app.lnk",  // ".lnk" earlier as well
                                           "C:\\Links\\app.lnk.txt", "C:\\Links\\applnk", "C:\\", "D:", ""));

TEST(ResolveDroppedFile, ReadsAPathEndingInLowerCaseLnk) {
    Files files;
    files.put(u".lnk", "C:\\A\\a.exe");
    files.put(u"C:\\Links\\Old.LNK\\app.lnk", "C:\\A\\a.exe");
    for (const Text path : {u".lnk", u"C:\\Links\\Old.LNK\\app.lnk"}) {
        SCOPED_TRACE(toUtf8(path));
        const Outcome got = resolve(path, files, Answer::Nine);
        EXPECT_EQ(got.reason, DropReason::Target);
        EXPECT_EQ(got.kind, 1);
        EXPECT_EQ(got.text, u"C:\\A\\a.exe");
    }
    EXPECT_EQ(files.reads.size(), 2u);
}

// A shortcut that cannot be read registers nothing and says so; the caller's text stays.
TEST(ResolveDroppedFile, UnreadableShortcutIsToldApart) {
    Files files;
    const Outcome got = resolve(u"C:\\Links\\gone.lnk", files, Answer::NT, u"previous");
    EXPECT_EQ(got.reason, DropReason::Unreadable);
    EXPECT_EQ(got.kind, 0);
    EXPECT_EQ(got.text, u"previous");
    EXPECT_EQ(files.reads, std::vector<Text>{u"C:\\Links\\gone.lnk"});
    EXPECT_EQ(got.queries, 0);
}

// Real shortcuts take a few kilobytes: a larger file is never read into memory whole,
// and counts as a shortcut that cannot be read.
TEST(ResolveDroppedFile, AShortcutLargerThanTheBoundCannotBeRead) {
    const std::string network = crlf({"hdr", "\\\\srv\\share\\a.exe", ""});
    for (std::uint64_t size : {kShortcutSizeLimit, kShortcutSizeLimit + 1}) {
        SCOPED_TRACE(size);
        Files files;
        files.put(u"C:\\Links\\big.lnk", network + std::string(size - network.size(), 'x'));
        const Outcome got = resolve(u"C:\\Links\\big.lnk", files, Answer::NT, u"previous");
        if (size <= kShortcutSizeLimit) {
            EXPECT_EQ(got.reason, DropReason::Network);
        } else {
            EXPECT_EQ(got.reason, DropReason::Unreadable);
            EXPECT_EQ(got.kind, 0);
            EXPECT_EQ(got.text, u"previous");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Shortcuts made by hand, one rule or edge each.

constexpr char kLink[] = "C:\\Links\\app.lnk";

struct ShortcutCase {
    const char* name;
    Answer platform;
    std::string bytes;
    std::int16_t kind;
    std::string text;  // UTF-8
    DropReason reason;
    int queries;  // platform queries, one per local-path line the scan itself reached
};

std::ostream& operator<<(std::ostream& os, const ShortcutCase& c) { return os << c.name; }

class HandMadeShortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(HandMadeShortcut, Resolves) {
    const ShortcutCase& c = GetParam();
    Files files;
    files.put(fromUtf8(kLink), c.bytes);
    const Outcome got = resolve(fromUtf8(kLink), files, c.platform);
    EXPECT_EQ(reasonName(got.reason), std::string(reasonName(c.reason)));
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(toUtf8(got.text), c.text);
    EXPECT_EQ(got.queries, c.queries);
}

using A = Answer;
using R = DropReason;

INSTANTIATE_TEST_SUITE_P(
    Common, HandMadeShortcut,
    ::testing::Values(
        // A network line ends the scan, whatever follows and whatever was found before.
        ShortcutCase{"NetworkLineFirst", A::NT,
                     crlf({"hdr", "\\\\srv\\share\\a.exe", "C:\\A\\a.exe", "$", "N", "x", "y", "QQ"}), -1, kLink,
                     R::Network, 0},
        ShortcutCase{"NetworkTestComesBeforeLocalTest", A::Nine, crlf({"C:\\A\\\\a.exe", " -x"}), -1, kLink,
                     R::Network, 0},
        // No line passes either test: a copy of the shortcut is registered.
        ShortcutCase{"NothingRecognisedNine", A::Nine, crlf({"hdr", "body", "C:/A/a.exe", "XC:\\A", " -x"}), -1,
                     kLink, R::NothingRecognised, 0},
        ShortcutCase{"NothingRecognisedNt", A::NT, crlf({"hdr", "$", "C:/A/a.exe"}), -1, kLink,
                     R::NothingRecognised, 0},
        ShortcutCase{"EmptyFile", A::Nine, "", -1, kLink, R::NothingRecognised, 0},
        ShortcutCase{"OneEmptyLine", A::Nine, "\r\n", -1, kLink, R::NothingRecognised, 0},
        ShortcutCase{"NoColonBackslashAtTwo", A::Nine, crlf({"", "C", "C:", ":\\x", "C;\\x"}), -1, kLink,
                     R::NothingRecognised, 0},
        // A LF alone ends no line, so this is one line that begins with "hdr".
        ShortcutCase{"LfEndsNoLine", A::Nine, "hdr\nC:\\A\\a.exe", -1, kLink, R::NothingRecognised, 0},
        // The tests look at characters, not bytes.
        ShortcutCase{"DoubleByteFirstCharacter", A::Nine, "hdr\r\x82\xa0:\\x", 1, "あ:\\x", R::Target, 1},
        ShortcutCase{"TrailByte5CIsNoBackslash", A::Nine, "C:\\\x95\x5c\\a.exe", 1, "C:\\表\\a.exe", R::Target,
                     1},
        ShortcutCase{"ThreeCharacterPath", A::Nine, "C:\\", 1, "C:\\", R::Target, 1},
        ShortcutCase{"AnyFirstCharacter", A::Nine, "1:\\x", 1, "1:\\x", R::Target, 1},
        // The path ends before the first group separator (code 29).
        ShortcutCase{"GroupSeparatorCut", A::Nine, "C:\\A\\a.exe\x1d" "rest\x1d" "more", 1, "C:\\A\\a.exe",
                     R::Target, 1},
        ShortcutCase{"GroupSeparatorRightAfterDrive", A::Nine, "C:\\\x1d" "A", 1, "C:\\", R::Target, 1},
        // A NUL ends the text wherever it comes, in an appended line too.
        ShortcutCase{"NulEndsThePath", A::Nine, "C:\\A\\a.exe\0\0junk"s, 1, "C:\\A\\a.exe", R::Target, 1},
        ShortcutCase{"NulEndsTheArguments", A::Nine, crlf({"C:\\A\\a.exe", " -x\0junk"s}), 3, "C:\\A\\a.exe -x",
                     R::Target, 1},
        ShortcutCase{"NulEndsTheLineAfterTheDollar", A::NT,
                     crlf({"C:\\A\\a.exe", "$", "\0N"s, "x", "y", "QQ"}), 3, "C:\\A\\a.exe", R::Target, 1}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NineFamily, HandMadeShortcut,
    ::testing::Values(
        ShortcutCase{"BlankLineAppended", A::Nine,
                     crlf({"hdr", "C:\\Tools\\app.exe", "x y", "y ", " -a -b", "tail"}), 3, "C:\\Tools\\app.exe -a -b",
                     R::Target, 1},
        ShortcutCase{"BlankOnlyLineAppended", A::Nine, crlf({"C:\\A\\a.exe", " "}), 3, "C:\\A\\a.exe ", R::Target,
                     1},
        ShortcutCase{"NoBlankLine", A::Nine, crlf({"C:\\Tools\\app.exe", "x", "y"}), 1, "C:\\Tools\\app.exe",
                     R::Target, 1},
        ShortcutCase{"EndsRightAfterPath", A::Nine, cr({"hdr", "C:\\Tools\\app.exe"}), 1, "C:\\Tools\\app.exe",
                     R::Target, 1},
        ShortcutCase{"EndsWithCrAfterPath", A::Nine, "hdr\rC:\\Tools\\app.exe\r", 1, "C:\\Tools\\app.exe",
                     R::Target, 1},
        ShortcutCase{"DollarMeansNothing", A::Nine, crlf({"C:\\A\\a.exe", "$", "N", "x", "y", "QQ"}), 1,
                     "C:\\A\\a.exe", R::Target, 1},
        // Lines consumed while looking for the blank line are not put to the tests.
        ShortcutCase{"LocalLineInInnerLoopPassedOver", A::Nine, crlf({"C:\\A\\a.exe", "D:\\B\\b.exe", " arg"}), 3,
                     "C:\\A\\a.exe arg", R::Target, 1},
        ShortcutCase{"NetworkLineInInnerLoopPassedOver", A::Nine, crlf({"C:\\A\\a.exe", "\\\\srv\\s"}), 1,
                     "C:\\A\\a.exe", R::Target, 1},
        // The scan goes on after the blank line.
        ShortcutCase{"LaterLocalPathReplaces", A::Nine,
                     crlf({"C:\\A\\a.exe", " -x", "D:\\B\\b.exe", "y", " -z"}), 3, "D:\\B\\b.exe -z", R::Target, 2},
        ShortcutCase{"LaterLocalPathWithoutBlankReplaces", A::Nine, crlf({"C:\\A\\a.exe", " -x", "D:\\B\\b.exe"}),
                     1, "D:\\B\\b.exe", R::Target, 2},
        ShortcutCase{"NetworkAfterResolvedPath", A::Nine, crlf({"C:\\A\\a.exe", " -x", "\\\\srv\\s", "E:\\"}), -1,
                     kLink, R::Network, 1}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OtherFamilies, HandMadeShortcut,
    ::testing::Values(
        ShortcutCase{"DollarThenFourLines", A::NT,
                     crlf({"hdr", "C:\\Tools\\app.exe", "junk", "a$b", "N1", "x", "y", "QQ", "tail"}), 3,
                     "C:\\Tools\\app.exeN1 QQ", R::Target, 1},
        ShortcutCase{"DollarThenFourLinesCrOnly", A::NT,
                     cr({"hdr", "C:\\Tools\\app.exe", "a$b", "N1", "x", "y", "QQ"}), 3, "C:\\Tools\\app.exeN1 QQ",
                     R::Target, 1},
        ShortcutCase{"FourthLineOneCharacter", A::NT, crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", "Q", "tail"}), 1,
                     "C:\\T\\a.exeN1", R::Target, 1},
        ShortcutCase{"FourthLineEmpty", A::NT, crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", "", "tail"}), 1,
                     "C:\\T\\a.exeN1", R::Target, 1},
        ShortcutCase{"NoDollarLine", A::NT, crlf({"C:\\Tools\\app.exe", "x", " -a"}), -1, kLink, R::Unconfirmed, 1},
        ShortcutCase{"DollarOnThePathLineDoesNotCount", A::NT, crlf({"C:\\T\\$a.exe", "x"}), -1, kLink,
                     R::Unconfirmed, 1},
        ShortcutCase{"FirstDollarLineCounts", A::NT, crlf({"C:\\T\\a.exe", "$", "$N", "x", "y", "QQ"}), 3,
                     "C:\\T\\a.exe$N QQ", R::Target, 1},
        // A file that ends early ends the scan with what was found.
        ShortcutCase{"EndsRightAfterPath", A::NT, cr({"hdr", "C:\\Tools\\app.exe"}), -1, kLink, R::Unconfirmed, 1},
        ShortcutCase{"EndsRightAfterDollar", A::NT, crlf({"C:\\T\\a.exe", "$"}), 1, "C:\\T\\a.exe", R::Target, 1},
        ShortcutCase{"EndsAfterFirstLine", A::NT, crlf({"C:\\T\\a.exe", "$", "N1"}), 1, "C:\\T\\a.exeN1", R::Target,
                     1},
        ShortcutCase{"EndsAfterSecondLine", A::NT, crlf({"C:\\T\\a.exe", "$", "N1", "x"}), 1, "C:\\T\\a.exeN1",
                     R::Target, 1},
        ShortcutCase{"EndsAfterThirdLine", A::NT, crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", ""}), 1,
                     "C:\\T\\a.exeN1", R::Target, 1},
        ShortcutCase{"EndsWithFourthLine", A::NT, crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", "QQ"}), 3,
                     "C:\\T\\a.exeN1 QQ", R::Target, 1},
        // Lines consumed by the "$" search and the four lines after it are not put to the tests.
        ShortcutCase{"LocalLinesInInnerLoopPassedOver", A::NT,
                     crlf({"C:\\T\\a.exe", "D:\\x", "$", "D:\\N", "x", "E:\\y", "QQ"}), 3, "C:\\T\\a.exeD:\\N QQ",
                     R::Target, 1},
        ShortcutCase{"NetworkLineBeforeDollarPassedOver", A::NT,
                     crlf({"C:\\T\\a.exe", "\\\\srv\\s", "$", "N1", "x", "y", "QQ"}), 3, "C:\\T\\a.exeN1 QQ",
                     R::Target, 1},
        // The scan goes on after the fourth line.
        ShortcutCase{"LaterLocalPathReplaces", A::NT,
                     crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", "QQ", "E:\\new.exe", "$", "M2", "", "", ""}), 1,
                     "E:\\new.exeM2", R::Target, 2},
        ShortcutCase{"LaterUnconfirmedPathReplaces", A::NT,
                     crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", "QQ", "E:\\new.exe"}), -1, kLink, R::Unconfirmed, 2},
        ShortcutCase{"NetworkAfterResolvedPath", A::NT,
                     crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", "QQ", "z", "\\\\srv\\s"}), -1, kLink, R::Network, 1},
        // Only the 9x family takes the other branch.
        ShortcutCase{"QueryFailsTakesThisBranch", A::Fails, crlf({"C:\\T\\a.exe", "$", "N1", "x", "y", "QQ"}), 3,
                     "C:\\T\\a.exeN1 QQ", R::Target, 1},
        ShortcutCase{"OtherPlatformTakesThisBranch", A::OtherId, crlf({"C:\\T\\a.exe", " -a"}), -1, kLink,
                     R::Unconfirmed, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Real shortcut files, as Windows made them.
//
// How the expectations were found: each file was split at CR by the line rule, every
// line decoded as CP932 (undecodable bytes escaped, as the code page does) and put through the
// same steps with a short script, and the files were looked at with xxd. No line of any
// file has ":\" at characters 2 and 3, so the platform is never asked and every file ends
// as a copy of the shortcut (kind -1, the dropped path) on both families. The files marked
// Network hold a UNC name ("\\server\share") in ANSI in their link info; in
// native.xp.20 it follows the byte 0x82, which CP932 cannot pair with 0x5C, so the
// backslashes stay two. All others have no line with two backslashes in a row. This table
// is a record to notice a change of behaviour, not a claim about what the files point to.

struct RealFile {
    const char* file;
    DropReason reason;
};

std::ostream& operator<<(std::ostream& os, const RealFile& f) { return os << f.file; }

const std::vector<RealFile>& realFiles() {
    static const std::vector<RealFile> files = {
        {"EricZimmerman-Lnk-Misc_local.directory.seven.test.lnk", R::Network},
        {"EricZimmerman-Lnk-Misc_local.file.darwin.test.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Misc_native.2008srv.05.test.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Misc_native.xp.20.test.lnk", R::Network},
        {"EricZimmerman-Lnk-Misc_remote.file.xp.test.lnk", R::Network},
        {"EricZimmerman-Lnk-Win10-R3OUUAG.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win10_01D1586A9BEF1399.png-lnk.test.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win10_Directory_Opus-Startup_-lnk.test.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win10_VS2015_x86_Native_Tools_Command_Prompt-lnk.test.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win10_WinHex-lnk.test.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win2012R2_Downloads.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win2012R2_Internet_Explorer.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win2012_Downloads.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win2012_Hyper-V_Manager.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win2k3_Component_Services.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win2k3_Routing_and_Remote_Access.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win7_Downloads.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win7_Internet_Explorer-No_Add-ons_.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win7_Windows_PowerShell_Modules.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win8.0_Downloads.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win8.0_Fax_Recipient_3.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win8.1_Desktop_3.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win8.1_Fax_Recipient_3.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-Win8.1_PhotosApp.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-WinVista_Windows_Ultimate_Extras.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-WinVista_Windows_Update.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-WinVista_dfrgui.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-WinXP_Calculator.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-WinXP_Network_Setup_Wizard.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-WinXP_Set_Program_Access_and_Defaults.lnk", R::NothingRecognised},
        {"EricZimmerman-Lnk-WinXP_WordPad.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-broken_link_info.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-console_properties_block.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-darwin_block.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-decoding_error.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-decoding_error3.lnk", R::Network},
        {"Matmaus-LnkParse3-invalid_date.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-invalid_date3.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-microsoft_example.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-network_info.lnk", R::Network},
        {"Matmaus-LnkParse3-sample.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-sample10.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-sample16.lnk", R::Network},
        {"Matmaus-LnkParse3-sample7.lnk", R::NothingRecognised},
        {"Matmaus-LnkParse3-sample9.lnk", R::NothingRecognised},
        {"strayge-pylnk-desktop.lnk", R::NothingRecognised},
        {"strayge-pylnk-diacritic_symbols.lnk", R::NothingRecognised},
        {"strayge-pylnk-local_disk.lnk", R::NothingRecognised},
        {"strayge-pylnk-local_emoji.lnk", R::NothingRecognised},
        {"strayge-pylnk-local_extra_0xa2000001.lnk", R::NothingRecognised},
        {"strayge-pylnk-local_file.lnk", R::NothingRecognised},
        {"strayge-pylnk-local_folder.lnk", R::NothingRecognised},
        {"strayge-pylnk-local_thispc.lnk", R::NothingRecognised},
        {"strayge-pylnk-mounted_folder1_file1.lnk", R::Network},
        {"strayge-pylnk-mounted_folder2_file2.lnk", R::Network},
        {"strayge-pylnk-net_folder1_file1.lnk", R::Network},
        {"strayge-pylnk-recent1.lnk", R::NothingRecognised},
        {"strayge-pylnk-recent2.lnk", R::NothingRecognised},
        {"strayge-pylnk-send_to_fax.lnk", R::NothingRecognised},
        {"strayge-pylnk-uwp_calc.lnk", R::NothingRecognised},
    };
    return files;
}

const std::filesystem::path kLnkDir = std::filesystem::path(BQ_SHARED_DIR) / "lnk";

Bytes hostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RealShortcut : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealShortcut, ResolvesOnBothFamilies) {
    const RealFile& f = GetParam();
    const std::filesystem::path host = kLnkDir / f.file;
    ASSERT_TRUE(std::filesystem::is_regular_file(host)) << host;
    const Text path = u"C:\\Documents and Settings\\user\\デスクトップ\\" + fromUtf8(f.file);
    Files files;
    files.put(path, hostFile(host));
    for (Answer platform : {Answer::Nine, Answer::NT}) {
        SCOPED_TRACE(platform == Answer::Nine ? "9x family" : "NT family");
        const Outcome got = resolve(path, files, platform);
        EXPECT_EQ(reasonName(got.reason), std::string(reasonName(f.reason)));
        EXPECT_EQ(got.kind, -1);
        EXPECT_EQ(got.text, path);
        EXPECT_EQ(got.queries, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, RealShortcut, ::testing::ValuesIn(realFiles()), [](const auto& info) {
    std::string name = info.param.file;
    name.erase(name.size() - 4);  // ".lnk"
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

// A shortcut added to the shared folder needs its line in the table above.
TEST(RealShortcut, TableCoversEverySharedFile) {
    std::set<std::string> onDisk, inTable;
    for (const auto& entry : std::filesystem::directory_iterator(kLnkDir))
        if (entry.path().extension() == ".lnk") onDisk.insert(entry.path().filename().string());
    for (const auto& f : realFiles()) inTable.insert(f.file);
    EXPECT_EQ(onDisk, inTable);
}

}  // namespace
}  // namespace bq
