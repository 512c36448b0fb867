#pragma once
// The settings window: shows the default task, the start-up flag and the entries,
// moves, deletes and tries out entries, and writes the whole settings file after every
// change (which rebuilds the tray menu).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/Shared.h"
#include "platform/Forms.h"
#include "resident/LaunchTask.h"
#include "store/Registering.h"
#include "store/SettingsFile.h"

namespace bq {

class Form01 final : public platform::SettingsEvents {
public:
    Form01(const platform::Platform& platform, SharedValues& shared, std::function<void()> rebuildTrayMenu);
    ~Form01() override;
    Form01(const Form01&) = delete;
    Form01& operator=(const Form01&) = delete;

    void Form_Load();
    // The file changed behind the window's back: show what it holds now.
    void reload();
    bool unloaded() const { return unloaded_; }
    // True while one of the window's own events runs (it must not be destroyed then).
    bool busy() const { return busy_ > 0; }
    platform::SettingsWindow& window() { return *window_; }

    // Writes the file from the controls and rebuilds the tray menu; false when the file
    // could not be written (the old file is then unchanged), and also when it is no
    // longer what the window last read or wrote: a change made elsewhere is never
    // written over.
    bool SaveList(std::int16_t mode, std::int16_t index);
    // Reads the file into the controls; a missing file's lock is waited for up to `waitMs`.
    ReadOutcome LoadList(std::uint32_t waitMs = kSettingsLockWaitMs);
    std::int16_t listReady() const { return shared_.listReady; }

    void Form_Resize() override;
    void Form_Unload() override;
    void List1_Click() override;
    void B_DWN_Click() override;
    void B_UP_Click() override;
    void Command1_Click() override;
    void Command2_Click() override;
    void Command3_Click() override;
    void Command4_Click() override;
    void Command5_Click() override;
    void Check1_Click() override;
    void List1_OLEDragOver(const platform::DropData& data, std::int32_t& effect) override;
    void List1_OLEDragDrop(const platform::DropData& data, std::int32_t effect) override;
    void DEF_OLEDragOver(const platform::DropData& data, std::int32_t& effect) override;
    void DEF_OLEDragDrop(const platform::DropData& data, std::int32_t effect) override;

private:
    struct Busy;
    // Marked: the file stands hidden or system-marked, and is never written over.
    enum class SaveOutcome { Saved, Changed, Busy, Unreadable, Marked, Failed };
    SaveOutcome save(std::int16_t mode, std::int16_t index);
    // Moves list item i to `to` (the modes of SaveList) and keeps it selected.
    void move(std::int16_t mode, std::int32_t i, std::int32_t to);
    // Says why `action` came to nothing and shows the file as it is.
    void actionFailed(TextView action, SaveOutcome why);
    // After a failed save: say so for `action`, and show the file as it still is.
    void saveFailed(TextView action);
    // The controls as a first run shows them: no default task, unchecked, both shown.
    void showEmpty();
    // Every action that changes the file starts here: it takes the file's lock for the
    // rest of the action and, when the file is no longer what the window shows (changed by
    // bqctl or by hand), shows the file as it is now, so that the action applies to that.
    // Null, with the reason in the status line, when the lock or the file cannot be had.
    std::unique_ptr<platform::FileLock> beginAction(TextView action);
    // The selected entry's index once beginAction has brought the window up to date (the
    // entry may have moved); -1, said in the status line, when it is gone or the action
    // cannot begin.
    std::int32_t selectedNow(TextView action, std::unique_ptr<platform::FileLock>& lock);
    // The index of the item that is `entry`: `preferred` when it is, else the first; -1.
    std::int32_t indexOf(TextView entry, std::int32_t preferred) const;
    // Shows `text` in the status line, which grows upwards, up to kStatusMostLines lines,
    // for a text that one line cannot hold whole; the next shorter text gives the room back.
    void status(TextView text);
    // Whether the status line can show `text` whole.
    bool statusFits(TextView text) const;
    // Gives the status line `lines` lines: the list and the buttons above it move up.
    void statusLines(std::int32_t lines);
    // True when a list item other than `except` names `entry`.
    bool isRegistered(TextView entry, std::int32_t except = -1);
    // True when an entry other than list item `except` (the list's, or the default task)
    // names `path`.
    bool namedByEntry(TextView path, std::int32_t except = -1);
    // A drop whose files register as each is ready: local ones at once, the others when
    // their reading comes back, never one behind another that waits. On the default-task
    // field a file registers only while no later file of the drop has become the default
    // task, so that the last usable one stays it, as when all were local.
    struct PendingDrop {
        bool onList = true;
        std::vector<Text> paths;
        std::vector<std::shared_ptr<DroppedRead>> reads;  // null for a file read when it registers
        std::vector<bool> over;                           // registered, refused or passed over
        std::size_t lastRegistered = 0;                   // 1 + the last file registered; 0: none
        Text registeredSaid;                              // the status line after the last one
        Text waitingSaid;                                 // the status line while files wait
        bool registering = false;
    };
    // What dropping `path` registers; nothing, said in the status line, when it does not.
    std::optional<Registration> registrationFor(const Text& path, bool onList, const DroppedRead* read);
    // A drop onto the list or the default-task field: files on drives that may not answer
    // are read aside first; a drop of local files alone registers before this returns.
    void drop(const std::vector<Text>& paths, bool onList);
    // Registers what drop `id` has ready, in order, under one action; forgets it once done.
    void continueDrop(std::uint32_t id);
    // True when the file was registered and saved.
    bool registerDropped(const Text& path, bool onList, const DroppedRead* read);
    void registrationNotSaved(const Registration& r);
    // The status line after a registration of `entry` was saved.
    void registered(const Registration& r);
    // The help button's file: the help file when one stands beside the exe, else the
    // guide when that does; empty when neither.
    Text helpFile() const;

    platform::Platform platform_;
    SharedValues& shared_;
    std::function<void()> rebuildTrayMenu_;
    std::unique_ptr<platform::SettingsWindow> window_;
    // Set when the file exists but could not be read: the controls then do not hold
    // the user's list, and writing them would replace it.
    bool unreadable_ = false;
    // The file as the controls show it: what the last LoadList read or SaveList wrote.
    SettingsRead shown_;
    SaveOutcome lastSave_ = SaveOutcome::Saved;
    bool unloaded_ = false;
    int busy_ = 0;
    // The lines the status line has now.
    std::int32_t statusLines_ = 1;
    Launches launches_;
    std::map<std::uint32_t, PendingDrop> drops_;
    std::uint32_t lastDrop_ = 0;
    // Readings that come back after this is gone find it expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Makes the form topmost (release 0) or not (any other value) without moving it.
void SetFormTopmost(platform::Form& form, std::int16_t release, platform::System& system);

// The version box's text for a version.
Text versionText(platform::AppVersion version);

// The status line after a registration: `usual` as it always reads, then, when the menu
// will show `entry` under another name than its file's own because a "." stands in a
// folder of its path, that name and why.
// Where `fits` says the whole text would not fit, the name is shortened from its end
// with "…" until it does, so that the reason stays whole.
Text registeredStatus(TextView usual, TextView entry, const std::function<bool(TextView)>& fits = {});

// The most lines the status line grows to.
inline constexpr std::int32_t kStatusMostLines = 3;

// The status line while a dropped file waits for its drive or share to answer; a name too
// long for the line gives way as in registeredStatus.
Text waitingStatus(TextView path, const std::function<bool(TextView)>& fits = {});

// What a first start says instead of asking for the set-up when it cannot make the
// settings file in `folder`: the launcher can keep nothing there.
Text cannotWriteFolderText(TextView folder);
// The first run's set-up box for a launcher in `folder`; where a "." in the folder's path
// will give every shortcut copied there the same menu name, it says which name, and where
// to move the launcher instead.
Text firstRunText(TextView folder);

}  // namespace bq
