#include "app/Bqctl.h"

#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "resident/Form00.h"
#include "resident/LaunchTask.h"
#include "resident/MenuFace.h"
#include "settings/Form01.h"
#include "store/DropResolve.h"
#include "store/SettingsFile.h"

namespace bq::ctl {

namespace {

using platform::headless::HeadlessForms;
using platform::headless::HeadlessSettingsWindow;
using platform::headless::HeadlessSystem;
using platform::headless::Journal;

const char kUsage[] =
    "usage: bqctl [--dir FOLDER] [--wait SECONDS] add [--force] PATH... | default [--force] PATH... | delete N | up N | down N | "
    "autolaunch on|off | show [--json] | menu [--json] | resolve [--family 9x|nt] PATH [--json] | "
    "plan ENTRY [--json]";

// What --help, -h and help print: the usage line, then what each part does.
const char kHelp[] =
    "\n"
    "The settings window's actions on the settings file beside bqctl (or in FOLDER):\n"
    "  add PATH...        registers each file or folder on the list, as a drop on it does\n"
    "  default PATH...    makes the file the default task\n"
    "  delete N, up N, down N\n"
    "                     acts on entry N of the list (0 is the first, as show numbers them)\n"
    "  autolaunch on|off  starts the default task when the launcher starts, or not\n"
    "  show, menu         print the settings window's list, or the menu the launcher builds\n"
    "  resolve PATH       what a drop of PATH registers, without registering it\n"
    "  plan ENTRY         how the launcher would start ENTRY, without starting it\n"
    "Options:\n"
    "  --dir FOLDER       the program folder whose settings file is used\n"
    "  --wait SECONDS     how long to wait while another program changes the file (30)\n"
    "  --force            add or default a PATH that does not exist; what follows the\n"
    "                     program (its arguments) is stored exactly as typed\n"
    "  --json             show, menu, resolve and plan answer in JSON (UTF-8)\n"
    "  --family 9x|nt     the system family resolve reads a shortcut for (nt)\n"
    "Exit status: 0 done, 1 an action failed or was refused, 2 usage error,\n"
    "3 another program kept the settings file locked for the whole wait.\n";

struct UsageError {
    std::string message;
};

// The real files for a command that only looks: everything is read as it is, and every
// write is refused before it begins, so looking at a folder without a settings file (the
// settings window's first run writes one) leaves it without one.
class ReadOnlyFiles final : public platform::FileSystem {
public:
    explicit ReadOnlyFiles(platform::FileSystem& files) : files_(files) {}
    bool exists(TextView path) const override { return files_.exists(path); }
    // A name looked up once answers as it did then: a settings file that vanished (or came)
    // between two reads of one look is neither an empty list nor two contents.
    platform::Lookup lookUp(TextView path) const override {
        const Text asked(path);
        if (const auto seen = looked_.find(asked); seen != looked_.end()) return seen->second;
        return looked_.emplace(asked, files_.lookUp(path)).first->second;
    }
    // One look reads the settings file more than once (to tell an unreadable file, for the
    // menu, for the window): every read after the first finds what the first found, so a
    // save by another program meanwhile, or a program holding the file open, can neither
    // mix two contents nor show an empty list for a file that was read.
    std::optional<Bytes> readAtMost(TextView path, std::uint64_t maxBytes) const override {
        const auto asked = std::make_pair(Text(path), maxBytes);
        if (const auto seen = seen_.find(asked); seen != seen_.end()) return seen->second;
        std::optional<Bytes> bytes = files_.readAtMost(path, maxBytes);
        if (bytes) seen_.emplace(asked, *bytes);
        return bytes;
    }
    std::unique_ptr<platform::FileWriter> replace(TextView, platform::Replacing, platform::Writers) override {
        return nullptr;
    }
    // What a cut-off save left is read where it lies (readSettingsFile), and left for a
    // program that may write to put in place.
    FinishOutcome finishReplacement(TextView) override { return FinishOutcome::None; }
    Text replacementLeftover(TextView path) override { return files_.replacementLeftover(path); }
    // Only a lock file that is already there is taken: looking makes no file.
    platform::LockResult lock(TextView path, std::uint32_t waitMs) override {
        if (!files_.nameInUse(Text(path) + kLockSuffix)) return {};
        return files_.lock(path, waitMs);
    }
    bool copy(TextView, TextView) override { return false; }
    bool writeNew(TextView, std::string_view) override { return false; }
    bool remove(TextView) override { return false; }
    std::optional<Text> shortPath(TextView path) const override { return files_.shortPath(path); }
    platform::FileStamp stamp(TextView path) const override { return files_.stamp(path); }
    platform::DriveKind driveKind(TextView root) const override { return files_.driveKind(root); }
    Text workingFolder() const override { return files_.workingFolder(); }

private:
    platform::FileSystem& files_;
    mutable std::map<std::pair<Text, std::uint64_t>, Bytes> seen_;  // by the path as asked and the bound
    mutable std::map<Text, platform::Lookup> looked_;                // by the path as asked
};

// The launcher as the console tool sees it: headless forms and system calls over the
// real files, with the program folder the user named.
class Session {
public:
    Session(Environment& env, platform::FileSystem& files, Text folder)
        : system_(journal_, env.codePage), forms_(system_),
          platform_{system_, files, env.codePage, forms_} {
        system_.folder = std::move(folder);
        system_.messageBoxAnswers.clear();
        form00_ = std::make_unique<Form00>(platform_);
        form00_->shared().iniPath = system_.folder + kIniName;
        form00_->shared().maxEntries = kMaxEntries;
    }

    Form00& resident() { return *form00_; }
    SharedValues& shared() { return form00_->shared(); }
    HeadlessSystem& system() { return system_; }
    const platform::Platform& platform() const { return platform_; }

    // Opens the settings window as the tray's settings command does; on a first run
    // that writes the file.
    HeadlessSettingsWindow& openSettings() {
        const bool missing = settingsFileMissing(shared().iniPath, platform_.files);
        form00_->BuildTrayMenu();
        form00_->P_SET_Click();
        if (missing) wrote_ = !settingsFileMissing(shared().iniPath, platform_.files);
        return *forms_.settings;
    }

    bool fileChanged() const { return wrote_; }
    void noteWrite() { wrote_ = true; }

private:
    Journal journal_;
    HeadlessSystem system_;
    HeadlessForms forms_;
    platform::Platform platform_;
    std::unique_ptr<Form00> form00_;
    bool wrote_ = false;
};

bool failed(TextView status) { return status.find(u"失敗") != TextView::npos || status.find(u"中止") != TextView::npos; }

std::int32_t entryIndex(const std::string& arg) {
    if (arg.empty() || arg.find_first_not_of("0123456789") != std::string::npos || arg.size() > 6)
        throw UsageError{"bqctl: entry number expected, got '" + arg + "'"};
    return std::stoi(arg);
}

void printJsonStrings(std::ostream& out, const std::vector<Text>& items) {
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << jsonString(items[i]);
    out << ']';
}

}  // namespace

std::string jsonString(TextView text) {
    std::string s = toUtf8(text), out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

namespace {

// The settings window hides and disables the default-task field and the start-up box
// when the file's flags line says so: the user has no way to change them there, and so
// none here either.
bool refusedAsHidden(HeadlessSettingsWindow& w, const std::string& verb, std::ostream& err) {
    if (w.DEF().enabled()) return false;
    err << "bqctl: " << verb
        << " refused: the settings file hides the default task and the start-up box "
           "(its flags line begins \"DEFLT = 0\"), so the settings window cannot change them\n";
    return true;
}

// A drop only ever brings files that are there; a path typed wrong would become an entry
// that starts nothing. Every path is looked at before anything changes, so a refusal
// leaves the list (and a folder without a settings file) as it was.
bool refusedAsMissing(const std::vector<Text>& paths, const std::vector<std::string>& args, Environment& env,
                      std::ostream& err) {
    bool refused = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A name the code page cannot hold is seen through its short name, as a drop takes it.
        if (env.files.nameInUse(paths[i]) || env.files.shortPath(paths[i])) continue;
        err << "bqctl: " << args[i] << ": no such file or folder; nothing was registered "
            << "(--force registers a path that does not exist)\n";
        refused = true;
    }
    return refused;
}

bool isAbsoluteWindowsPath(TextView path) {
    if (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) return true;
    return path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') && (path[1] == u'\\' || path[1] == u'/');
}

// One PATH of add or default as it is stored. An absolute path is kept exactly as typed.
// A relative one is made absolute, but only its program part: the arguments after it
// (everything from the blank after the last ".exe", as the launcher reads an entry) are
// the program's to read, and "/x" or "a/../b" there is no path to be made whole.
Text droppedPath(const std::string& arg, Environment& env) {
    Text typed = env.argumentText(arg);
    if (isAbsoluteWindowsPath(typed)) return typed;
    const LaunchPlan plan = planLaunch(typed, u"");
    if (plan.way != LaunchPlan::Way::Command) return env.windowsPath(arg);
    return env.windowsPath(toUtf8(plan.program)) + plan.arguments;
}

// The paths of add and default as the program names them.
std::vector<Text> droppedPaths(const std::vector<std::string>& paths, Environment& env) {
    std::vector<Text> dropped;
    for (const auto& arg : paths) dropped.push_back(droppedPath(arg, env));
    return dropped;
}

int registerFiles(Session& s, const std::vector<Text>& dropped, bool onDefault, Environment& env, std::ostream& out,
                  std::ostream& err) {
    HeadlessSettingsWindow& w = s.openSettings();
    if (onDefault && refusedAsHidden(w, "default", err)) return 1;
    int status = 0;
    for (const Text& path : dropped) {
        w.STATES().setCaption(u"");
        platform::DropData data{true, {path}};
        std::int32_t effect = 1;
        if (onDefault) {
            w.events().DEF_OLEDragOver(data, effect);
            w.events().DEF_OLEDragDrop(data, effect);
        } else {
            w.events().List1_OLEDragOver(data, effect);
            w.events().List1_OLEDragDrop(data, effect);
        }
        const Text text = w.STATES().caption();
        out << env.consoleText(text) << '\n';
        if (text.empty() || failed(text))
            status = 1;
        else
            s.noteWrite();
    }
    return status;
}

int selectAndPress(Session& s, const std::string& verb, const std::string& arg, Environment& env, std::ostream& out,
                   std::ostream& err) {
    const std::int32_t n = entryIndex(arg);
    HeadlessSettingsWindow& w = s.openSettings();
    if (n >= w.List1().count()) {
        err << "bqctl: no entry " << n << " (the list holds " << w.List1().count() << ")\n";
        return 1;
    }
    w.List1().setListIndex(n);
    if (verb == "delete")
        w.events().Command2_Click();
    else if (verb == "up")
        w.events().B_UP_Click();
    else
        w.events().B_DWN_Click();
    const Text text = w.STATES().caption();
    out << env.consoleText(text) << '\n';
    if (failed(text)) return 1;
    s.noteWrite();
    return 0;
}

int show(Session& s, bool json, Environment& env, std::ostream& out) {
    HeadlessSettingsWindow& w = s.openSettings();
    std::vector<Text> entries;
    for (std::int32_t i = 0; i < w.List1().count(); ++i) entries.push_back(w.List1().item(i));
    const Text& title = s.shared().launcherTitle;
    if (json) {
        out << "{\"title\":" << jsonString(title) << ",\"defaultShown\":" << (w.DEF().visible() ? "true" : "false")
            << ",\"autoLaunch\":" << (w.Check1().value() == 1 ? 1 : 0) << ",\"default\":" << jsonString(w.DEF().caption())
            << ",\"entries\":";
        printJsonStrings(out, entries);
        out << "}\n";
        return 0;
    }
    out << "title: " << env.consoleText(title) << '\n'
        << "default task field: " << (w.DEF().visible() ? "shown" : "hidden") << '\n'
        << "launch at start-up: " << (w.Check1().value() == 1 ? "on" : "off") << '\n'
        << "default task: " << env.consoleText(w.DEF().caption()) << '\n';
    for (std::size_t i = 0; i < entries.size(); ++i) out << i << ": " << env.consoleText(entries[i]) << '\n';
    return 0;
}

int menu(Session& s, bool json, Environment& env, std::ostream& out) {
    Form00& f = s.resident();
    f.BuildTrayMenu();
    platform::ResidentWindow& w = f.window();
    struct Item {
        int slot;
        Text tag, name, icon;
        std::int32_t bytes;
        double width;
    };
    std::vector<Item> items;
    for (int k = 0; k < platform::kLaunchSlots; ++k) {
        if (!w.P_TSK(k).visible()) continue;
        const Text tag = w.P_TSK(k).tag();
        const Text name = menuDisplayName(tag);
        items.push_back({k, tag, name, menuIconPath(tag), AnsiByteLength(name, env.codePage), w.Picture1(k).width()});
    }
    if (json) {
        out << "{\"title\":" << jsonString(f.shared().launcherTitle) << ",\"autoLaunch\":" << f.shared().autoLaunch
            << ",\"items\":[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            out << (i ? "," : "") << "{\"slot\":" << it.slot << ",\"tag\":" << jsonString(it.tag)
                << ",\"name\":" << jsonString(it.name) << ",\"bytes\":" << it.bytes
                << ",\"width\":" << static_cast<long>(it.width) << ",\"icon\":" << jsonString(it.icon) << '}';
        }
        out << "]}\n";
        return 0;
    }
    out << "title: " << env.consoleText(f.shared().launcherTitle) << '\n'
        << "launch at start-up: " << f.shared().autoLaunch << '\n';
    for (const Item& it : items)
        out << it.slot << ": " << env.consoleText(it.name) << "  (" << it.bytes << " bytes, " << it.width
            << " px, icon " << env.consoleText(it.icon) << ")  " << env.consoleText(it.tag) << '\n';
    return 0;
}

int resolve(Session& s, const Text& path, int family, bool json, Environment& env, std::ostream& out) {
    s.system().os.platformId = family == 1 ? 1 : 2;
    std::int16_t kind = kDropNothing;
    Text text;
    const DropReason reason = ResolveDroppedFile(path, kind, text, env.files, env.codePage, s.system());
    const bool hasText = kind != kDropNothing;
    if (json) {
        out << "{\"kind\":" << kind << ",\"text\":" << (hasText ? jsonString(text) : std::string("null")) << "}\n";
    } else {
        out << "kind: " << kind << '\n' << "text: " << (hasText ? env.consoleText(text) : std::string("(none)")) << '\n';
    }
    return reason == DropReason::Unreadable ? 1 : 0;
}

int plan(Session& s, const Text& entry, bool json, Environment& env, std::ostream& out) {
    const LaunchPlan p = planLaunch(entry, s.system().programFolder());
    const bool command = p.way == LaunchPlan::Way::Command;
    if (json) {
        out << "{\"way\":\"" << (command ? "command" : "shell") << "\",";
        if (command)
            out << "\"program\":" << jsonString(p.program) << ",\"arguments\":" << jsonString(p.arguments);
        else
            out << "\"folder\":" << jsonString(p.folder);
        out << "}\n";
        return 0;
    }
    if (command)
        out << "command: " << env.consoleText(p.program) << '\n' << "arguments: " << env.consoleText(p.arguments) << '\n';
    else
        out << "shell: " << env.consoleText(entry) << '\n' << "folder: " << env.consoleText(p.folder) << '\n';
    return 0;
}

}  // namespace

namespace {

// Every usage error is found here, before anything is looked at or locked: a command
// line that cannot run leaves the folder as it was, without even a lock file.
void checkOperands(const std::string& verb, const std::vector<std::string>& operands) {
    auto exactly = [&](std::size_t n, const char* what) {
        if (operands.size() != n) throw UsageError{"bqctl: " + verb + " takes " + what};
    };
    if (verb == "add" || verb == "default") {
        if (operands.empty()) throw UsageError{"bqctl: no PATH given"};
    } else if (verb == "delete" || verb == "up" || verb == "down") {
        exactly(1, "one operand");
        entryIndex(operands[0]);
    } else if (verb == "autolaunch") {
        if (operands.size() != 1 || (operands[0] != "on" && operands[0] != "off"))
            throw UsageError{"bqctl: autolaunch takes on or off"};
    } else if (verb == "show" || verb == "menu") {
        exactly(0, "no operand");
    } else if (verb == "resolve" || verb == "plan") {
        exactly(1, "one operand");
    } else {
        throw UsageError{"bqctl: unknown command '" + verb + "'"};
    }
}

bool asksForHelp(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

int run(const std::vector<std::string>& argsIn, Environment& env, std::ostream& out, std::ostream& err) {
    try {
        std::vector<std::string> args = argsIn;
        if (asksForHelp(args)) {
            out << kUsage << '\n' << kHelp;
            return 0;
        }
        Text folder = env.defaultFolder;
        std::uint32_t waitSeconds = kDefaultWaitSeconds;
        bool json = false, force = false;
        std::optional<int> family;
        std::vector<std::string> rest;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--dir") {
                if (++i >= args.size()) throw UsageError{"bqctl: --dir needs a FOLDER"};
                folder = env.windowsPath(args[i]);
            } else if (args[i] == "--wait") {
                if (++i >= args.size() || args[i].empty() || args[i].size() > 5 ||
                    args[i].find_first_not_of("0123456789") != std::string::npos)
                    throw UsageError{"bqctl: --wait needs a number of SECONDS"};
                waitSeconds = static_cast<std::uint32_t>(std::stoul(args[i]));
            } else if (args[i] == "--json") {
                json = true;
            } else if (args[i] == "--force") {
                force = true;
            } else if (args[i] == "--family") {
                if (++i >= args.size() || (args[i] != "9x" && args[i] != "nt"))
                    throw UsageError{"bqctl: --family takes 9x or nt"};
                family = args[i] == "9x" ? 1 : 2;
            } else {
                rest.push_back(args[i]);
            }
        }
        while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
        if (rest.empty()) throw UsageError{kUsage};
        const std::string verb = rest[0];
        if (verb == "help") {
            out << kUsage << '\n' << kHelp;
            return 0;
        }
        const std::vector<std::string> operands(rest.begin() + 1, rest.end());
        checkOperands(verb, operands);
        // The commands that only look; they never write, not even the first run's settings file.
        const bool looking = verb == "show" || verb == "menu" || verb == "resolve" || verb == "plan";
        if (json && !looking)
            throw UsageError{"bqctl: --json goes with show, menu, resolve and plan"};
        if (family && verb != "resolve") throw UsageError{"bqctl: --family goes with resolve"};
        if (force && verb != "add" && verb != "default") throw UsageError{"bqctl: --force goes with add and default"};

        const bool registering = verb == "add" || verb == "default";
        std::vector<Text> dropped;
        if (registering) {
            dropped = droppedPaths(operands, env);
            // Refused before anything is touched, the lock file included.
            if (!force && refusedAsMissing(dropped, operands, env, err)) return 1;
        }

        // A command that may write reads, changes and writes the file as one step: no other
        // Bramblequill program's save comes between (the settings window applies its next
        // action to what this one leaves). The looking commands take no lock of their own.
        platform::LockResult held;
        if (!looking) {
            const Text ini = folder + kIniName;
            held = env.files.lock(ini, waitSeconds * 1000);
            if (held.outcome == platform::LockOutcome::Busy) {
                err << "bqctl: another Bramblequill program kept the settings file " << env.consoleText(ini)
                    << " locked for " << waitSeconds << " s; nothing was written\n";
                return kExitBusy;
            }
            if (held.outcome != platform::LockOutcome::Held) {
                err << "bqctl: cannot lock the settings file " << env.consoleText(ini) << " (its lock file "
                    << env.consoleText(ini + kLockSuffix) << " cannot be made or opened); nothing was written\n";
                return 1;
            }
        }
        ReadOnlyFiles readOnly(env.files);
        // A list that cannot be read is no empty list: say so rather than show nothing.
        if (verb == "show" || verb == "menu") {
            const Text ini = folder + kIniName;
            if (readSettingsFile(ini, readOnly, waitSeconds * 1000).outcome == ReadOutcome::Unreadable) {
                err << "bqctl: cannot read the settings file " << env.consoleText(ini)
                    << " (it cannot be opened, or another Bramblequill program kept it locked for " << waitSeconds
                    << " s); nothing is shown\n";
                return 1;
            }
        }
        Session s(env, looking ? static_cast<platform::FileSystem&>(readOnly) : env.files, folder);
        int status = 0;
        if (registering) {
            status = registerFiles(s, dropped, verb == "default", env, out, err);
        } else if (verb == "delete" || verb == "up" || verb == "down") {
            status = selectAndPress(s, verb, operands[0], env, out, err);
        } else if (verb == "autolaunch") {
            HeadlessSettingsWindow& w = s.openSettings();
            const std::int16_t want = operands[0] == "on" ? 1 : 0;
            if (refusedAsHidden(w, verb, err)) {
                status = 1;
            } else if (w.Check1().value() != want) {
                w.Check1().setValue(want);
                const Text text = w.STATES().caption();
                if (failed(text)) {
                    out << env.consoleText(text) << '\n';
                    status = 1;
                } else {
                    s.noteWrite();
                }
            }
        } else if (verb == "show") {
            status = show(s, json, env, out);
        } else if (verb == "menu") {
            status = menu(s, json, env, out);
        } else if (verb == "resolve") {
            status = resolve(s, env.windowsPath(operands[0]), family.value_or(2), json, env, out);
        } else {
            status = plan(s, env.argumentText(operands[0]), json, env, out);
        }
        held.lock.reset();
        if (s.fileChanged() && env.notifyLauncher) env.notifyLauncher(folder);
        return status;
    } catch (const UsageError& e) {
        err << e.message << '\n';
        return 2;
    }
}

}  // namespace bq::ctl
