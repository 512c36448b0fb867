#include "store/SettingsFile.h"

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

FilePresence settingsFilePresence(const Text& iniPath, const platform::FileSystem& files) {
    switch (files.lookUp(iniPath)) {
    case platform::Lookup::Found: return FilePresence::There;
    // Only the system's own "not there" says that: a folder it cannot list, a drive not
    // ready yet, a share that is reconnecting may hold the file all the same.
    case platform::Lookup::FileNotFound:
    case platform::Lookup::PathNotFound: return FilePresence::Missing;
    default: return FilePresence::Unknown;
    }
}

SettingsRead readSettingsFile(const Text& iniPath, platform::FileSystem& files, std::uint32_t waitMs) {
    // Whatever stands under the name is read: a hidden or system-marked file is the user's
    // list as well; a folder cannot be read, and is no missing file either.
    auto readFrom = [&](TextView path) -> SettingsRead {
        auto bytes = files.read(path);
        if (!bytes) return {ReadOutcome::Unreadable, {}};
        return {ReadOutcome::Read, std::move(*bytes)};
    };
    auto readIfThere = [&]() -> std::optional<SettingsRead> {
        switch (settingsFilePresence(iniPath, files)) {
        case FilePresence::There: return readFrom(iniPath);
        case FilePresence::Unknown: return SettingsRead{ReadOutcome::Unreadable, {}};
        case FilePresence::Missing: break;
        }
        return std::nullopt;
    };
    // What a cut-off save left, read where it lies: nothing can move it here.
    auto readLeftover = [&]() -> SettingsRead {
        const Text leftover = files.replacementLeftover(iniPath);
        if (leftover.empty()) return {};
        return readFrom(leftover);
    };
    if (auto read = readIfThere()) return std::move(*read);
    // Missing. Only under the lock can it be told from a save in steps between its two
    // moves, which another program may be making right now.
    const platform::LockResult held = files.lock(iniPath, waitMs);
    if (held.outcome == platform::LockOutcome::Busy) return {ReadOutcome::Unreadable, {}};
    // No lock file can be made: a read-only medium, or no folder (then nothing is there).
    if (held.outcome == platform::LockOutcome::Failed) return readLeftover();
    if (auto read = readIfThere()) return std::move(*read);
    // Without a byte lock the leftover may be another program's save between its moves,
    // which that save then finishes: it is read where it lies, and nothing is moved.
    if (!held.byteLocked) return readLeftover();
    switch (files.finishReplacement(iniPath)) {
    case FinishOutcome::Finished: return readFrom(iniPath);
    case FinishOutcome::Failed: return {ReadOutcome::Unreadable, {}};
    case FinishOutcome::None: break;
    }
    // A file system that moves nothing (one only looked at) leaves the leftover where it is.
    return readLeftover();
}

bool settingsFileMissing(const Text& iniPath, const platform::FileSystem& files) {
    return settingsFilePresence(iniPath, files) == FilePresence::Missing;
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

ResidentSettings readForResident(const Text& iniPath, platform::FileSystem& files,
                                 const platform::CodePage& codePage) {
    ResidentSettings s;
    const SettingsRead read = readSettingsFile(iniPath, files);
    s.outcome = read.outcome;
    if (read.outcome != ReadOutcome::Read) return s;
    auto lines = settingsLines(read.bytes, codePage);
    s.title = titleOf(lineOf(lines, 1));
    s.autoLaunch = digitAt(lineOf(lines, 2), 11);
    for (std::size_t k = 3; k <= lines.size(); ++k)
        if (holdsEntry(lines[k - 1])) s.entries.push_back(lines[k - 1]);
    return s;
}

void fillSettingsWindow(platform::SettingsWindow& w, std::int16_t& listReady, SharedValues& shared,
                        std::string_view bytes, const platform::CodePage& codePage) {
    auto lines = settingsLines(bytes, codePage);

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

Bytes settingsBytes(const std::vector<Text>& lines, const platform::CodePage& codePage) {
    Bytes out;
    for (const auto& line : lines) out += codePage.toAnsi(line) + "\r\n";
    return out;
}

WriteOutcome writeSettings(const std::vector<Text>& lines, const Text& iniPath, platform::FileSystem& files,
                           const platform::CodePage& codePage, platform::Replacing how) {
    const platform::LockResult held = files.lock(iniPath, kSettingsLockWaitMs);
    if (held.outcome == platform::LockOutcome::Busy) return WriteOutcome::Busy;
    if (held.outcome != platform::LockOutcome::Held) return WriteOutcome::Failed;
    const bool alone = held.byteLocked;
    auto writer = files.replace(iniPath, how, alone ? platform::Writers::Alone : platform::Writers::WithOthers);
    if (!writer) return WriteOutcome::Failed;
    for (const auto& line : lines)
        if (!writer->write(codePage.toAnsi(line) + "\r\n")) return WriteOutcome::Failed;
    // The file as it stands tells whether this save's change is on disk.
    auto standsAsWritten = [&] {
        const auto now = files.read(iniPath);
        return now && *now == settingsBytes(lines, codePage) ? WriteOutcome::Written : WriteOutcome::Failed;
    };
    if (writer->commit()) {
        // Without a byte lock another program's save may have taken the name since, or may
        // have been cut off with this save's file stepped aside: only the content read back
        // is this save's to report.
        return alone ? WriteOutcome::Written : standsAsWritten();
    }
    writer.reset();
    // What is left beside the file may be another program's save on its way: without a
    // byte lock nothing of it is moved.
    if (!alone) return WriteOutcome::Failed;
    // A move that could not put the new file in place, with the file now missing (a save
    // in steps cut off between its moves, a replacing move that removed the old name and
    // then failed), left the new file for a reader: finished now, while the lock is still
    // held, and the file as it then stands tells whether the change is on disk.
    if (!settingsFileMissing(iniPath, files) || files.finishReplacement(iniPath) != FinishOutcome::Finished)
        return WriteOutcome::Failed;
    return standsAsWritten();
}

}  // namespace bq
