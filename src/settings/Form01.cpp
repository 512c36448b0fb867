#include "settings/Form01.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/FindText.h"
#include "resident/LaunchTask.h"
#include "resident/MenuFace.h"
#include "store/DropResolve.h"
#include "store/MayWait.h"
#include "store/Registering.h"

namespace bq {

namespace {
const char16_t kMoveNoSelection[] = u"移動失敗：移動するデータを選択して下さい。";
const char16_t kDeleteNoSelection[] = u"削除失敗：削除するデータを選択して下さい。";
const char16_t kLaunchNoSelection[] = u"起動失敗：起動するデータを選択して下さい。";
const char16_t kLaunchMissing[] = u"起動失敗：起動するタスクが無いみたい？";
const char16_t kCannotWrite[] = u"：設定ファイルに書き込めません。";
const char16_t kCannotRead[] = u"：設定ファイルを読めません。";
const char16_t kInUse[] = u"：設定ファイルが使用中です。";
const char16_t kChanged[] = u"：リストが他で変更されました。";
const char16_t kMarked[] = u"：設定ファイルが隠しファイルかシステムファイルのため書き込めません。";
const char16_t kRegistered[] = u"登録成功";
const char16_t kRegisteredCopy[] = u"登録成功：ネットワークデータはショートカットから起動します。";
const char16_t kListFull[] = u"登録失敗：登録ＭＡＸは３０にしてま～す！";
}  // namespace

// Counts the window's events on the stack, so the resident side never destroys the
// window under one of them (a message box inside an event runs other events).
struct Form01::Busy {
    explicit Busy(Form01& f) : f_(f) { ++f_.busy_; }
    ~Busy() { --f_.busy_; }
    Form01& f_;
};

Form01::Form01(const platform::Platform& platform, SharedValues& shared, std::function<void()> rebuildTrayMenu)
    : platform_(platform),
      shared_(shared),
      rebuildTrayMenu_(std::move(rebuildTrayMenu)),
      window_(platform.forms.createSettingsWindow(*this)),
      launches_(platform) {
    // Without its window there is nothing to show or to act on; the caller's event
    // handling reports it instead of every handler meeting a missing window.
    if (!window_) throw std::runtime_error("the settings window could not be made");
}

Form01::~Form01() = default;

ReadOutcome Form01::LoadList(std::uint32_t waitMs) {
    shown_ = readSettingsFile(shared_.iniPath, platform_.files, waitMs);
    if (shown_.outcome == ReadOutcome::Read)
        fillSettingsWindow(*window_, shared_.listReady, shared_, shown_.bytes, platform_.codePage);
    unreadable_ = shown_.outcome == ReadOutcome::Unreadable;
    return shown_.outcome;
}

bool Form01::SaveList(std::int16_t mode, std::int16_t index) {
    lastSave_ = save(mode, index);
    if (rebuildTrayMenu_) rebuildTrayMenu_();
    return lastSave_ == SaveOutcome::Saved;
}

Form01::SaveOutcome Form01::save(std::int16_t mode, std::int16_t index) {
    if (unreadable_) return SaveOutcome::Unreadable;
    const platform::LockResult held = platform_.files.lock(shared_.iniPath, kSettingsLockWaitMs);
    if (held.outcome == platform::LockOutcome::Busy) return SaveOutcome::Busy;
    if (held.outcome != platform::LockOutcome::Held) return SaveOutcome::Failed;
    // Never over a change that another program (or a hand) made since the window last
    // read or wrote the file: the actions bring the window up to date first.
    const SettingsRead now = readSettingsFile(shared_.iniPath, platform_.files);
    // A file that cannot be read now is not known to be unchanged: nothing is written.
    if (now.outcome == ReadOutcome::Unreadable) return SaveOutcome::Unreadable;
    if (now != shown_) return SaveOutcome::Changed;
    const std::vector<Text> lines = composeSettings(*window_, shared_, mode, index);
    // The first file is made only where none stands: one that appeared meanwhile (a writer
    // without byte locks, a hand) is the list, not something to write over.
    const bool first = now.outcome == ReadOutcome::Missing;
    switch (writeSettings(lines, shared_.iniPath, platform_.files, platform_.codePage,
                          first ? platform::Replacing::NoFile : platform::Replacing::Existing)) {
    case WriteOutcome::Written:
        shown_ = {ReadOutcome::Read, settingsBytes(lines, platform_.codePage)};
        return SaveOutcome::Saved;
    case WriteOutcome::Busy: return SaveOutcome::Busy;
    case WriteOutcome::Failed: break;
    }
    if (first && !settingsFileMissing(shared_.iniPath, platform_.files)) return SaveOutcome::Changed;
    // A hidden or system-marked file is read like any other but never written over: say
    // that, not that the folder cannot be written to.
    const platform::FileStamp stamp = platform_.files.stamp(shared_.iniPath);
    if (stamp.state == platform::FileStamp::State::Present && !(stamp.attributes & platform::kFolderAttribute) &&
        (stamp.attributes & (platform::kHiddenAttribute | platform::kSystemAttribute)))
        return SaveOutcome::Marked;
    return SaveOutcome::Failed;
}

void Form01::showEmpty() {
    window_->DEF().setCaption(u"");
    window_->DEF().setEnabled(true);
    window_->DEF().setVisible(true);
    const std::int16_t ready = shared_.listReady;
    shared_.listReady = 0;  // unchecking raises Check1_Click, which must not write now
    window_->Check1().setValue(0);
    shared_.listReady = ready;
    window_->Check1().setEnabled(true);
    window_->Check1().setVisible(true);
}

void Form01::actionFailed(TextView action, SaveOutcome why) {
    switch (why) {
    case SaveOutcome::Changed: status(Text(action) + u"中止" + kChanged); break;
    case SaveOutcome::Busy: status(Text(action) + u"失敗" + kInUse); break;
    case SaveOutcome::Unreadable: status(Text(action) + u"失敗" + kCannotRead); break;
    case SaveOutcome::Marked: status(Text(action) + u"失敗" + kMarked); break;
    default: status(Text(action) + u"失敗" + kCannotWrite); break;
    }
    // Show the file as it is, not what was not saved; with no file to show, nothing. After
    // a wait for another program's lock the window does not wait for it again: a missing
    // file whose lock is still taken reads as unreadable until the next action.
    window_->List1().clear();
    if (LoadList(why == SaveOutcome::Busy ? 0 : kSettingsLockWaitMs) != ReadOutcome::Read) showEmpty();
}

void Form01::saveFailed(TextView action) { actionFailed(action, lastSave_); }

std::unique_ptr<platform::FileLock> Form01::beginAction(TextView action) {
    platform::LockResult held = platform_.files.lock(shared_.iniPath, kSettingsLockWaitMs);
    if (held.outcome != platform::LockOutcome::Held) {
        actionFailed(action, held.outcome == platform::LockOutcome::Busy ? SaveOutcome::Busy : SaveOutcome::Failed);
        return nullptr;
    }
    SettingsRead now = readSettingsFile(shared_.iniPath, platform_.files);
    if (now == shown_) return std::move(held.lock);
    // Changed by another program or by hand: the action applies to the file as it is now.
    window_->List1().clear();
    shown_ = std::move(now);
    unreadable_ = shown_.outcome == ReadOutcome::Unreadable;
    if (unreadable_) {
        actionFailed(action, SaveOutcome::Unreadable);
        return nullptr;
    }
    if (shown_.outcome == ReadOutcome::Read)
        fillSettingsWindow(*window_, shared_.listReady, shared_, shown_.bytes, platform_.codePage);
    else
        showEmpty();  // deleted: what a first run starts from
    return std::move(held.lock);
}

std::int32_t Form01::indexOf(TextView entry, std::int32_t preferred) const {
    const platform::ListBox& list = window_->List1();
    if (preferred >= 0 && preferred < list.count() && list.item(preferred) == entry) return preferred;
    for (std::int32_t i = 0; i < list.count(); ++i)
        if (list.item(i) == entry) return i;
    return -1;
}

void Form01::reload() {
    Busy busy(*this);
    window_->List1().clear();
    LoadList();
}

void Form01::Form_Load() {
    Busy busy(*this);
    platform::System& sys = platform_.system;
    window_->List1().clear();
    // The first run's file is made only where still none stands when it is written: held
    // from the reading to the writing, the lock keeps other programs' saves out between.
    platform::LockResult held = platform_.files.lock(shared_.iniPath, kSettingsLockWaitMs);
    // Waited for once already when another program kept it.
    const ReadOutcome read = LoadList(held.outcome == platform::LockOutcome::Busy ? 0 : kSettingsLockWaitMs);
    if (helpFile().empty()) window_->Command5().setVisible(false);
    window_->form().setCaption(shared_.launcherTitle);
    Text failure;
    if (read == ReadOutcome::Missing) {
        // Once written, the file holds what the controls show, so from here a click on
        // the check box is saved like any other change instead of being lost unsaid.
        if (SaveList(0, 0)) {
            shared_.listReady = 1;
        } else if (lastSave_ == SaveOutcome::Changed) {
            // A file appeared meanwhile: that is the list, and this was no first run.
            window_->List1().clear();
            if (LoadList() != ReadOutcome::Read) showEmpty();
        } else {
            failure = Text(u"登録失敗") + (lastSave_ == SaveOutcome::Busy ? kInUse : kCannotWrite);
        }
        held.lock.reset();  // never held while a box waits for the user
        if (lastSave_ == SaveOutcome::Changed) {
            if (unreadable_) failure = Text(u"読込失敗") + kCannotRead;
        } else if (lastSave_ == SaveOutcome::Failed) {
            // A folder the launcher cannot write to (Program Files, a read-only medium):
            // nothing registered could ever be kept, so asking for the set-up would only
            // mislead. It cannot leave a note there either, so every start says this.
            sys.messageBox(cannotWriteFolderText(sys.programFolder()), 48, u"設定");
        } else {
            sys.messageBox(firstRunText(sys.programFolder()), 0, u"設定");
        }
    } else if (unreadable_) {
        failure = Text(u"読込失敗") + kCannotRead;
    }
    SetFormTopmost(window_->form(), 0, sys);
    window_->form().show();
    // The first showing lays the window out, which clears the status line: a failure met
    // while loading is shown once the window stands, or the user would never see it.
    if (!failure.empty()) status(failure);
}

Text firstRunText(TextView folder) {
    Text text = u"初期設定を行って下さい\r\n\r\nＯＫを押すとランチャーに登録するリストを表示します\r\n"
                u"登録したいファイル・タスクを、リストにドラッグして下さい";
    // The shortcuts registered through copies in this folder are named by the display-name
    // rule after its first "." — all alike. Said once, before anything is registered.
    const std::optional<Text> shown = nameCutByFolderDot(Text(folder) + u"\\メモ帳.lnk");
    if (!shown) return text;
    return text + u"\r\n\r\nこのフォルダーのパスには「.」があります。\r\n\r\n" + Text(folder) +
           u"\r\n\r\nここにコピーして登録するショートカットは、メニューにみな「" + *shown +
           u"」と表示されます（フォルダー名に「.」があるため）。「.」の無いフォルダー"
           u"（例：C:\\Tools\\Bramblequill）に移すと、ファイルの名前で表示されます。";
}

Text cannotWriteFolderText(TextView folder) {
    return u"このフォルダーには書き込めないため、設定を保存できません。\r\n\r\n" + Text(folder) +
           u"\r\n\r\nランチャーのファイルを、ご自分で作ったフォルダー（例：C:\\Tools\\Bramblequill）に"
           u"移してから起動して下さい。";
}

namespace {
// A line of the status line, and the room between the list's bottom and the window's.
constexpr double kStatusLineTwips = 255;
constexpr double kBelowTheList = 2135, kButtonsFromBottom = 1200, kStatusBelowButtons = 590;
}  // namespace

bool Form01::statusFits(TextView text) const { return window_->STATES().linesFor(text) <= kStatusMostLines; }

void Form01::status(TextView text) {
    window_->STATES().setCaption(text);
    statusLines(std::clamp(window_->STATES().linesFor(text), std::int32_t{1}, kStatusMostLines));
}

void Form01::statusLines(std::int32_t lines) {
    const double height = window_->form().height();
    const double grown = kStatusLineTwips * (lines - 1);
    // A window too low for the list above a taller line keeps one line.
    if (lines > 1 && height <= kBelowTheList + grown) return statusLines(1);
    if (lines == statusLines_) return;
    statusLines_ = lines;
    if (height > kBelowTheList) {
        window_->List1().setHeight(height - kBelowTheList - grown);
        for (platform::Button* b : {&window_->Command1(), &window_->Command2(), &window_->Command3(),
                                    &window_->Command4(), &window_->B_UP(), &window_->B_DWN()})
            b->setTop(height - kButtonsFromBottom - grown);
        window_->STATES().setTop(window_->Command1().top() + kStatusBelowButtons);
    }
    window_->STATES().setHeight(kStatusLineTwips * lines);
}

void Form01::Form_Resize() {
    platform::Form& f = window_->form();
    const double width = f.width(), height = f.height();
    if (width > 120) {
        window_->List1().setWidth(width - 120);
        window_->STATES().setWidth(window_->List1().width());
    }
    if (height > 2135) {
        window_->List1().setHeight(height - 2135);
        for (platform::Button* b : {&window_->Command1(), &window_->Command2(), &window_->Command3(),
                                    &window_->Command4(), &window_->B_UP(), &window_->B_DWN()})
            b->setTop(height - 1200);
        window_->STATES().setTop(window_->Command1().top() + 590);
    }
    if (statusLines_ != 1) {
        // Laid out for one line above: so is the line now.
        statusLines_ = 1;
        window_->STATES().setHeight(kStatusLineTwips);
    }
    status(u"");
}

void Form01::Form_Unload() { unloaded_ = true; }

void Form01::List1_Click() { status(u""); }

void Form01::move(std::int16_t mode, std::int32_t i, std::int32_t to) {
    if (!SaveList(mode, static_cast<std::int16_t>(i))) {
        saveFailed(u"移動");
        return;
    }
    window_->List1().clear();
    LoadList();
    window_->List1().setListIndex(to);
    status(u"");
}

std::int32_t Form01::selectedNow(TextView action, std::unique_ptr<platform::FileLock>& lock) {
    platform::ListBox& list = window_->List1();
    const std::int32_t selected = list.listIndex();
    const Text entry = list.item(selected);
    lock = beginAction(action);
    if (!lock) return -1;
    // Brought up to date, the window may show the entry elsewhere, or not at all.
    const std::int32_t i = indexOf(entry, selected);
    if (i == -1)
        status(Text(action) + u"中止" + kChanged);
    else if (list.listIndex() != i)
        list.setListIndex(i);
    return i;
}

void Form01::B_DWN_Click() {
    Busy busy(*this);
    platform::ListBox& list = window_->List1();
    if (list.listIndex() == -1) return status(kMoveNoSelection);
    std::unique_ptr<platform::FileLock> lock;
    const std::int32_t i = selectedNow(u"移動", lock);
    if (i == -1) return;
    if (i != list.count() - 1) return move(1, i, i + 1);
    status(u"");
}

void Form01::B_UP_Click() {
    Busy busy(*this);
    if (window_->List1().listIndex() == -1) return status(kMoveNoSelection);
    std::unique_ptr<platform::FileLock> lock;
    const std::int32_t i = selectedNow(u"移動", lock);
    if (i == -1) return;
    if (i != 0) return move(2, i, i - 1);
    status(u"");
}


bool Form01::namedByEntry(TextView path, std::int32_t except) {
    return isRegistered(path, except) || equalIgnoringCase(trimBlanks(window_->DEF().caption()), path);
}

void Form01::Command2_Click() {
    Busy busy(*this);
    platform::ListBox& list = window_->List1();
    if (list.listIndex() == -1) return status(kDeleteNoSelection);
    std::unique_ptr<platform::FileLock> lock;
    const std::int32_t i = selectedNow(u"削除", lock);
    if (i == -1) return;
    const Text entry = list.item(i);
    // A copy that another entry (one of the list's, or the default task) still names
    // stays for that entry.
    const bool removeCopy = isOwnShortcutCopy(platform_, entry) && !namedByEntry(entry, i);
    if (!SaveList(0, static_cast<std::int16_t>(i))) return saveFailed(u"削除");
    // The copy goes only once the entry is gone from the file, so a failed save never
    // leaves an entry pointing at a deleted copy.
    if (removeCopy && platform_.files.exists(entry)) platform_.files.remove(entry);
    list.clear();
    LoadList();
    status(u"削除成功");
}

void Form01::Command3_Click() {
    Busy busy(*this);
    platform::ListBox& list = window_->List1();
    const std::int32_t i = list.listIndex();
    if (i == -1) return status(kLaunchNoSelection);
    // On a drive that may not answer the launch waits aside, as the menu's does; the status
    // line tells its outcome when it comes.
    launches_.launch(window_->form().hwnd(), list.item(i), [this](std::int16_t result) {
        if (!unloaded_) status(result == kLaunchFailed ? kLaunchMissing : u"起動成功");
    });
}

Text versionText(platform::AppVersion v) {
    Text minor = decimal(v.minor);
    if (minor.size() < 2) minor = u"0" + minor;
    // There is no address to write to and no home page: the box says so and points to
    // the guide the release puts beside the exe, rather than naming one that does not exist.
    return u"　　Bramblequill　　バージョン　" + decimal(v.major) + u"." + minor +
           u"\n\n著作権者：Bramblequill の開発者一同"
           u"\n連絡先：なし（説明は exe と同じフォルダーの「はじめにお読みください.txt」にあります）"
           u"\nホームページ：なし"
           u"\n\nCopyright (C) 2026 Bramblequill の開発者一同"
           u"\nMIT ライセンス：無保証、再配布自由";
}

void Form01::Command4_Click() {
    Busy busy(*this);
    platform::System& sys = platform_.system;
    SetFormTopmost(window_->form(), 1, sys);
    sys.messageBox(versionText(sys.appVersion()), 0, u"Bramblequill　バージョン情報");
    SetFormTopmost(window_->form(), 0, sys);
}

Text Form01::helpFile() const {
    const Text folder = platform_.system.programFolder();
    if (platform_.files.exists(folder + kHelpName)) return folder + kHelpName;
    if (platform_.files.exists(folder + kGuideName)) return folder + kGuideName;
    return {};
}

void Form01::Command5_Click() {
    Busy busy(*this);
    status(u"");
    const Text file = helpFile();
    if (file.empty()) return;  // both gone since the window opened: nothing to open
    // Opened as any document is, so the guide comes up in the user's own text editor.
    const Text folder = platform_.system.programFolder();
    platform_.system.shellExecute(window_->form().hwnd(), nullptr, file, nullptr, folder, 1);
}

void Form01::Command1_Click() { window_->unload(); }

void Form01::Check1_Click() {
    Busy busy(*this);
    if (shared_.listReady == 0) return;
    const std::int16_t wanted = window_->Check1().value();
    const auto lock = beginAction(u"設定");
    if (!lock) return;
    if (window_->Check1().value() != wanted) {  // the file as it is now says otherwise
        shared_.listReady = 0;
        window_->Check1().setValue(wanted);
        shared_.listReady = 1;
    }
    if (!SaveList(0, -1)) saveFailed(u"設定");
}

void Form01::List1_OLEDragOver(const platform::DropData& data, std::int32_t& effect) {
    effect = data.hasFiles ? (effect & 1) : 0;
}

void Form01::DEF_OLEDragOver(const platform::DropData& data, std::int32_t& effect) {
    effect = data.hasFiles ? (effect & 1) : 0;
}

// What one dropped file registers as, once resolved and (for a shortcut that is to be
// launched through a copy) copied into the program folder; the status line says why not.
std::optional<Registration> Form01::registrationFor(const Text& path, bool onList, const DroppedRead* read) {
    // Nothing can be saved over a file that could not be read. Refuse before anything
    // is copied: the unread list may name a copy that a new one would replace.
    if (unreadable_) {
        status(Text(u"登録失敗") + kCannotRead);
        return std::nullopt;
    }
    const RegisteredEntries entries{[this](TextView entry) { return isRegistered(entry); },
                                    [this](TextView named) { return namedByEntry(named); }};
    RegistrationOutcome outcome = bq::registrationFor(platform_, entries, path, onList, read);
    if (!outcome.registration) status(outcome.refusal);
    return std::move(outcome.registration);
}

void Form01::registrationNotSaved(const Registration& r) {
    saveFailed(u"登録");  // the window shows the file as it is now
    // A copy made for an entry that never reached the file would lie there unowned; one
    // that an entry of the file names meanwhile is that entry's. While the file cannot be
    // read (a save left for a reader that could not be finished yet), the entry may be in
    // it: the copy stays.
    if (r.newCopy && !unreadable_ && !namedByEntry(r.entry) && !namedByEntry(r.copy)) platform_.files.remove(r.copy);
}

namespace {
// `compose(name)` where it fits; else the name gives way, a character at a time from its
// end (never half of a pair), with "…", so that the rest of the text stays whole.
Text withNameGivingWay(TextView name, const std::function<Text(TextView)>& compose,
                       const std::function<bool(TextView)>& fits) {
    Text whole = compose(name);
    if (!fits || name.empty() || fits(whole)) return whole;
    for (std::size_t keep = name.size() - 1; keep > 0; --keep) {
        const char16_t last = name[keep - 1];
        if (last >= 0xD800 && last < 0xDC00) continue;
        Text text = compose(Text(name.substr(0, keep)) + u"…");
        if (fits(text)) return text;
    }
    return compose(Text(name.substr(0, name[0] >= 0xD800 && name[0] < 0xDC00 ? 2 : 1)) + u"…");
}
}  // namespace

Text registeredStatus(TextView usual, TextView entry, const std::function<bool(TextView)>& fits) {
    const std::optional<Text> shown = nameCutByFolderDot(entry);
    if (!shown) return Text(usual);
    return withNameGivingWay(
        *shown,
        [&](TextView name) {
            return Text(usual) + (usual.ends_with(u"。") ? u"" : u"：") + u"メニューには「" + Text(name) +
                   u"」と表示されます（フォルダー名に「.」があるため）。";
        },
        fits);
}

void Form01::registered(const Registration& r) {
    status(registeredStatus(r.copy.empty() ? kRegistered : kRegisteredCopy, r.entry,
                            [this](TextView text) { return statusFits(text); }));
}

bool Form01::isRegistered(TextView entry, std::int32_t except) {
    const platform::ListBox& list = window_->List1();
    for (std::int32_t i = 0; i < list.count(); ++i)
        if (i != except && equalIgnoringCase(list.item(i), entry)) return true;
    return false;
}

void Form01::List1_OLEDragDrop(const platform::DropData& data, std::int32_t) {
    Busy busy(*this);
    if (data.hasFiles) drop(data.files, true);
}

void Form01::DEF_OLEDragDrop(const platform::DropData& data, std::int32_t) {
    Busy busy(*this);
    if (data.hasFiles) drop(data.files, false);
}

bool Form01::registerDropped(const Text& path, bool onList, const DroppedRead* read) {
    if (onList && window_->List1().count() >= shared_.maxEntries) {
        status(kListFull);
        return false;
    }
    const std::optional<Registration> r = registrationFor(path, onList, read);
    if (!r) return false;
    if (onList)
        window_->List1().addItem(r->entry);
    else
        window_->DEF().setCaption(r->entry);
    if (!SaveList(0, -1)) {
        registrationNotSaved(*r);
        return false;
    }
    registered(*r);
    return true;
}

Text waitingStatus(TextView path, const std::function<bool(TextView)>& fits) {
    const std::size_t slash = path.find_last_of(u"\\/");
    const TextView name = slash == TextView::npos ? path : path.substr(slash + 1);
    return withNameGivingWay(
        name, [](TextView shown) { return u"登録待ち：「" + Text(shown) + u"」の応答を待っています。"; }, fits);
}

void Form01::drop(const std::vector<Text>& paths, bool onList) {
    // An empty list of files still begins the action: the window shows the file as it is.
    if (paths.empty()) {
        beginAction(u"登録");
        return;
    }
    PendingDrop d;
    d.onList = onList;
    d.paths = paths;
    d.over.assign(paths.size(), false);
    bool aside = false;
    DriveKinds drives(platform_.files);  // a drop's files mostly lie on one drive
    for (const Text& path : paths) {
        std::shared_ptr<DroppedRead> read;
        // Only a file that is read at all waits for its drive: a shortcut, or a name that
        // needs its short form. Any other is registered by its name alone.
        const bool wantsShortForm = !platform_.codePage.holds(path);
        if (platform_.aside && (isDroppedShortcut(path) || wantsShortForm) && lookUpMayWait(path, drives)) {
            read = std::make_shared<DroppedRead>();
            read->path = path;
            read->wantsShortForm = wantsShortForm;
            aside = true;
        }
        d.reads.push_back(std::move(read));
    }
    const std::uint32_t id = ++lastDrop_;
    drops_.emplace(id, std::move(d));
    if (!aside) return continueDrop(id);  // local files: registered now, as always

    std::vector<std::uint32_t> started;
    const platform::FileSystem* files = &platform_.files;
    for (const auto& read : drops_.at(id).reads) {
        if (!read) continue;
        auto work = [read, files] {
            if (isDroppedShortcut(read->path)) read->bytes = files->readAtMost(read->path, kShortcutSizeLimit);
            if (read->wantsShortForm) read->shortForm = files->shortPath(read->path);
        };
        auto done = [this, alive = std::weak_ptr<bool>(alive_), id, read] {
            if (alive.expired()) return;
            read->answered = true;
            Busy busy(*this);
            continueDrop(id);
        };
        started.push_back(platform_.aside->start(read->path, std::move(work), std::move(done)));
    }
    // The local files register now, whatever waits; a drive that answers at once registers
    // its files within the wait, as a local one does.
    continueDrop(id);
    platform_.aside->settle(started, kAsideWaitMs);
}

void Form01::continueDrop(std::uint32_t id) {
    const auto it = drops_.find(id);
    if (it == drops_.end()) return;
    PendingDrop& d = it->second;
    // A window closed meanwhile registers nothing more: the user can no longer see it.
    if (unloaded_) {
        drops_.erase(it);
        return;
    }
    if (d.registering) return;  // the registration under way goes on to what is ready now
    auto ready = [&d](std::size_t i) { return !d.over[i] && (!d.reads[i] || d.reads[i]->answered); };
    auto anyReady = [&] {
        for (std::size_t i = 0; i < d.paths.size(); ++i)
            if (ready(i)) return true;
        return false;
    };
    d.registering = true;
    bool allRegistered = true;  // nothing of this pass was refused or failed
    while (anyReady()) {
        // One action, as a drop has always been: the lock is held, and the window brought up
        // to date with the file (the list may have changed while the reading was away), for
        // every file ready now.
        const auto lock = beginAction(u"登録");
        for (std::size_t i = 0; i < d.paths.size(); ++i) {
            if (!ready(i)) continue;
            d.over[i] = true;
            // Without the lock nothing ready now can be registered; what comes later tries
            // again. A file that a later one has replaced as the default task is passed over.
            if (!lock || (!d.onList && i < d.lastRegistered)) continue;
            if (registerDropped(d.paths[i], d.onList, d.reads[i].get())) {
                d.lastRegistered = std::max(d.lastRegistered, i + 1);
                d.registeredSaid = window_->STATES().caption();
            } else {
                allRegistered = false;
            }
        }
        if (!lock) {
            allRegistered = false;
            break;
        }
    }
    d.registering = false;
    for (std::size_t i = 0; i < d.paths.size(); ++i) {
        if (d.over[i]) continue;
        // The user sees that a file is still on its way, and which; a refusal or failure of
        // this pass stays in the status line instead, as the more pressing news.
        if (allRegistered) {
            d.waitingSaid = waitingStatus(d.paths[i], [this](TextView text) { return statusFits(text); });
            status(d.waitingSaid);
        }
        return;
    }
    // The last file came to nothing new (passed over): the line says again what the drop
    // registered instead of a wait that is over.
    if (!d.waitingSaid.empty() && window_->STATES().caption() == d.waitingSaid) status(d.registeredSaid);
    drops_.erase(id);
}

void SetFormTopmost(platform::Form& form, std::int16_t release, platform::System& system) {
    const double tx = system.twipsPerPixelX(), ty = system.twipsPerPixelY();
    // Halves round to even, as the runtime's conversion to an integer does.
    auto px = [](double v) { return static_cast<std::int32_t>(std::nearbyint(v)); };
    constexpr std::int32_t kTopmost = -1, kNotTopmost = -2;
    constexpr std::uint32_t kNoActivateNoRedraw = 0x18;
    system.setWindowPos(form.hwnd(), release == 0 ? kTopmost : kNotTopmost, px(form.left() / tx),
                        px(form.top() / ty), px(form.width() / tx), px(form.height() / ty), kNoActivateNoRedraw);
}

}  // namespace bq
