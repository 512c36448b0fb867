#include "store/SettingsFile.h"

#include "common/ReplaceInSteps.h"
#include "store/Lines.h"

namespace bq {

std::int16_t digitAt(TextView line, std::size_t position) {
    if (position < 1 || position > line.size()) return 0;
    const char16_t c = line[position - 1];
    if (c < u'0' || c > u'9') return 0;
    return static_cast<std::int16_t>(c - u'0');
}

std::vector<Text> settingsLines(std::string_view bytes, const platform::CodePage& codePage) {
    std::vector<Text> lines;
    LineReader reader(bytes);
    while (!reader.atEnd()) lines.push_back(codePage.fromAnsi(reader.next()));
    return lines;
}

Text settingsFileToRead(const Text& iniPath, const platform::FileSystem& files) {
    if (files.exists(iniPath)) return iniPath;
    const Text old = iniPath + kOldSuffix;
    return files.exists(old) ? old : Text();
}

bool settingsFileExists(const Text& iniPath, const platform::FileSystem& files) {
    return !settingsFileToRead(iniPath, files).empty();
}

namespace {
// Line k (1-based) of the file; a line the file does not have reads as empty.
const Text& lineOf(const std::vector<Text>& lines, std::size_t k) {
    static const Text empty;
    return k <= lines.size() ? lines[k - 1] : empty;
}

Text titleOf(const Text& line1) { return midChars(line1, 9); }

// A line holds an entry when something comes before its first NUL: the menu, the list
// box and every call the entry reaches take a text only up to there, so a line that
// begins with a NUL would stand as an entry with no name that starts nothing.
bool holdsEntry(const Text& line) { return !line.empty() && line.front() != u'\0'; }
}  // namespace

ResidentSettings readForResident(const Text& iniPath, const platform::FileSystem& files,
                                 const platform::CodePage& codePage) {
    ResidentSettings s;
    const Text source = settingsFileToRead(iniPath, files);
    if (source.empty()) return s;
    auto bytes = files.read(source);
    if (!bytes) {
        s.outcome = ReadOutcome::Unreadable;
        return s;
    }
    s.outcome = ReadOutcome::Read;
    auto lines = settingsLines(*bytes, codePage);
    s.title = titleOf(lineOf(lines, 1));
    s.autoLaunch = digitAt(lineOf(lines, 2), 11);
    for (std::size_t k = 3; k <= lines.size(); ++k)
        if (holdsEntry(lines[k - 1])) s.entries.push_back(lines[k - 1]);
    return s;
}

ReadOutcome LoadList(platform::SettingsWindow& w, std::int16_t& listReady, SharedValues& shared,
                     const platform::FileSystem& files, const platform::CodePage& codePage) {
    const Text source = settingsFileToRead(shared.iniPath, files);
    if (source.empty()) return ReadOutcome::Missing;
    auto bytes = files.read(source);
    if (!bytes) return ReadOutcome::Unreadable;
    auto lines = settingsLines(*bytes, codePage);

    shared.launcherTitle = titleOf(lineOf(lines, 1));

    const Text& flags = lineOf(lines, 2);
    bool shown = digitAt(flags, 9) != 0;
    w.DEF().setEnabled(shown);
    w.DEF().setVisible(w.DEF().enabled());
    listReady = 0;  // setting the value raises Check1_Click, which must not write now
    // Only 1 checks the box, as only 1 launches the default task at start-up; a hand-made
    // digit other than 0 and 1 shows unchecked and is saved as 0, never as 1.
    w.Check1().setValue(digitAt(flags, 11));
    w.Check1().setEnabled(shown);
    w.Check1().setVisible(w.Check1().enabled());
    listReady = 1;

    // The label holds its text up to the first NUL, so that is the text to trim.
    w.DEF().setCaption(trimBlanks(upToNul(lineOf(lines, 3))));
    for (std::size_t k = 4; k <= lines.size(); ++k)
        if (holdsEntry(lines[k - 1])) w.List1().addItem(lines[k - 1]);
    return ReadOutcome::Read;
}

std::vector<Text> composeSettings(platform::SettingsWindow& w, const SharedValues& shared,
                                  std::int16_t mode, std::int16_t index) {
    std::vector<Text> lines;
    lines.push_back(u"TITLE = " + shared.launcherTitle);
    bool checked = w.Check1().value() == 1;
    if (w.DEF().enabled())
        lines.push_back(checked ? u"DEFLT = 1 1" : u"DEFLT = 1 0");
    else
        lines.push_back(checked ? u"DEFLT = 0 1" : u"DEFLT = 0 0");
    lines.push_back(trimBlanks(w.DEF().caption()));

    const platform::ListBox& list = w.List1();
    const std::int32_t n = list.count();
    for (std::int32_t i = 0; i < n; ++i) {
        switch (mode) {
        case 0: {
            Text item = list.item(i);
            if (i != index && !item.empty()) lines.push_back(item);
            break;
        }
        case 1:
            lines.push_back(i == index ? list.item(i + 1) : i == index + 1 ? list.item(i - 1) : list.item(i));
            break;
        case 2:
            lines.push_back(i == index - 1 ? list.item(i + 1) : i == index ? list.item(i - 1) : list.item(i));
            break;
        default:
            break;
        }
    }
    return lines;
}

bool writeSettings(const std::vector<Text>& lines, const Text& iniPath, platform::FileSystem& files,
                   const platform::CodePage& codePage) {
    auto writer = files.replace(iniPath);
    if (!writer) return false;
    for (const auto& line : lines)
        if (!writer->write(codePage.toAnsi(line) + "\r\n")) return false;
    return writer->commit();
}

}  // namespace bq
