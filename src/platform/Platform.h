#pragma once
// The platform as the program sees it: the operating system's services and the forms
// runtime, in the program's own words. Two backends implement it: `headless` (in-memory
// controls and recorded system calls, for tests and the console tool) and `win32`.
// Nothing here names a Win32 type: handles are 32-bit values, as on the target.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ReplaceInSteps.h"
#include "common/Text.h"

namespace bq::platform {

using Handle = std::uint32_t;  // HWND, HICON, HBITMAP, HMENU, HDC as the 32-bit target holds them

// ---------------------------------------------------------------------------------------
// The system's ANSI code page (932 on the target).
class CodePage {
public:
    virtual ~CodePage() = default;
    // Characters the code page lacks become the system's default character ('?').
    // Characters that stand for undecodable bytes (see fromAnsi) become those bytes again.
    virtual Bytes toAnsi(TextView text) const = 0;
    // Bytes that are no character of the code page are kept as U+DC80 + byte, so that
    // a line read and written again keeps its bytes.
    virtual Text fromAnsi(std::string_view bytes) const = 0;

    // True when the text survives the trip to the code page and back unchanged.
    bool holds(TextView text) const { return fromAnsi(toAnsi(text)) == text; }
    std::int32_t byteLength(TextView text) const { return static_cast<std::int32_t>(toAnsi(text).size()); }
};

// ---------------------------------------------------------------------------------------
// Files. Paths are Windows paths ("C:\dir\file"); the headless backend maps drives onto
// folders of the host.
class FileWriter {
public:
    virtual ~FileWriter() = default;  // discards the new content unless committed
    virtual bool write(std::string_view bytes) = 0;
    // Makes the new content the file's in one step; false leaves the old file as it was.
    virtual bool commit() = 0;
};

// What the file system says about a path at one moment, so that a later look can tell
// whether what it names has changed. Present: a file or folder is there, with its size,
// its last-write time and an identity that a replacement changes (the creation time on
// Windows, the file number on the host). Missing: the system says nothing is there.
// Unknown: the system cannot say (a drive without a medium, a network path, a name it
// cannot look up), and nothing may be concluded from it.
inline constexpr std::uint32_t kReadOnlyAttribute = 0x1, kHiddenAttribute = 0x2, kSystemAttribute = 0x4,
                               kFolderAttribute = 0x10;
struct FileStamp {
    enum class State : std::uint8_t { Unknown, Missing, Present };
    State state = State::Unknown;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    std::uint64_t identity = 0;
    std::uint32_t attributes = 0;  // the system's bits (kHiddenAttribute, ...)
    bool known() const { return state != State::Unknown; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What a look at a name found, as the system says it: something there (Found), or why
// nothing was found. Only the first four say that nothing is there; the others say the
// system could not look (access denied, a sharing violation, a locked drive, anything else).
enum class Lookup : std::uint8_t {
    Found,
    FileNotFound,
    PathNotFound,
    InvalidDrive,
    NotReady,  // a drive without a medium
    AccessDenied,
    SharingViolation,
    DriveLocked,
    Failed
};
// True when the system says nothing stands under the name.
constexpr bool nothingThere(Lookup found) {
    return found == Lookup::FileNotFound || found == Lookup::PathNotFound || found == Lookup::InvalidDrive ||
           found == Lookup::NotReady;
}

// What the system says a drive is (GetDriveType's answer).
enum class DriveKind : std::uint8_t { Unknown, NoRoot, Removable, Fixed, Remote, CdRom, RamDisk };

// A file's lock, held until this is destroyed. The system lets go of it when the holding
// process ends, however it ends.
class FileLock {
public:
    virtual ~FileLock() = default;
};

enum class LockOutcome : std::uint8_t {
    // Taken; or, on a file system that has no byte locks at all, the lock file is there and
    // nothing more can be had: the program then writes as it did before it locked, still
    // through names of its own made only where none stood.
    Held,
    // Another process held it, or held its lock file open without sharing it (as a virus
    // scanner does for an instant), for the whole wait.
    Busy,
    // The lock file cannot be made or opened for writing (a read-only folder or medium, a
    // missing folder): nothing can be written there, but what stands may still be read.
    Failed
};

struct LockResult {
    LockOutcome outcome = LockOutcome::Failed;
    std::unique_ptr<FileLock> lock;  // set when Held
    // Held through a byte of the lock file, so that no other writer is under way meanwhile.
    // False where the file system has no byte locks: other programs may be saving at the
    // same moment, and a save then touches only the files it made itself.
    bool byteLocked = false;
};

// Whether a save may take away what other saves left beside the file: Alone under a byte
// lock; WithOthers without one, where another program's ".part" or ".new" may be one it
// is still writing or about to move.
enum class Writers : std::uint8_t { Alone, WithOthers };

// Whether a replacement may take the name of a file that stands: Existing replaces it;
// NoFile (a file made for the first time) takes the name only where nothing stands, and
// fails where something has appeared meanwhile.
enum class Replacing : std::uint8_t { Existing, NoFile };

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The directory lookup of one path with no attribute flags: true for an existing
    // file that is not a folder, a hidden or a system file.
    virtual bool exists(TextView path) const = 0;
    // Looks for anything under this name, a file of any attributes, hidden and system
    // ones included, or a folder, and answers what the system found.
    virtual Lookup lookUp(TextView path) const = 0;
    // True when anything stands under this name.
    bool nameInUse(TextView path) const { return lookUp(path) == Lookup::Found; }
    // The whole file; nothing when it cannot be opened or read, or when it holds more
    // than `maxBytes` bytes (then nothing of it is read).
    virtual std::optional<Bytes> readAtMost(TextView path, std::uint64_t maxBytes) const = 0;
    std::optional<Bytes> read(TextView path) const { return readAtMost(path, UINT64_MAX); }
    // Starts writing a new content for `path` beside the old file, in a file of its own
    // (common/ReplaceInSteps.h); null when that cannot even begin (folder not writable, file
    // read-only, no free slot). The caller holds the path's lock. A commit whose last move
    // fails takes its new file away only where the path's file is seen standing: with the
    // path missing (the old name removed, the rename refused) it may be the only copy, and
    // is left for the reader (finishReplacement). With Writers::WithOthers it takes away no
    // file beside the path but its own.
    virtual std::unique_ptr<FileWriter> replace(TextView path, Replacing how = Replacing::Existing,
                                                Writers writers = Writers::Alone) = 0;
    // With `path` missing, puts in its place the newest content that a cut-off replacement
    // of it left beside it (common/ReplaceInSteps.h). The caller holds the path's byte lock:
    // without one the leftover may be another save's, still on its way.
    virtual FinishOutcome finishReplacement(TextView path) = 0;
    // With `path` missing, the file finishReplacement would put in its place; empty when
    // there is none. Where nothing can be moved (a read-only medium) it is read where it is.
    virtual Text replacementLeftover(TextView path) = 0;
    // Locks `path` against every process that locks it too, through a byte of its lock
    // file (kLockSuffix), which is made when missing and then kept. Waits up to `waitMs`
    // while another process holds it. Within one process the lock is taken again at once
    // and held until its last holder lets go.
    virtual LockResult lock(TextView path, std::uint32_t waitMs) = 0;
    // Copies a file to a new name. Never replaces anything: when the name is in use the
    // copy fails and nothing changes.
    virtual bool copy(TextView from, TextView to) = 0;
    // Makes a new file at `path` holding `bytes`, as copy does from bytes already read:
    // never replaces anything, and a file that could not be written whole is taken away.
    virtual bool writeNew(TextView path, std::string_view bytes) = 0;
    virtual bool remove(TextView path) = 0;
    // The system's short (8.3) form of an existing path: each part that has a short name
    // given by that name, the others as they are. Nothing when the path does not exist.
    virtual std::optional<Text> shortPath(TextView path) const = 0;
    // What is at `path` now, a file or a folder, hidden or not. A file system that cannot
    // tell answers Unknown, and then nothing is ever kept on the strength of its answer.
    virtual FileStamp stamp(TextView path) const = 0;
    // What kind of drive the root "X:\" is; NoRoot for a letter that names no drive.
    virtual DriveKind driveKind(TextView root) const = 0;
    // The folder a relative path is looked up in (the process's current folder); empty
    // when the system cannot say.
    virtual Text workingFolder() const = 0;
};

// ---------------------------------------------------------------------------------------
// Work that may wait on a network or a device (a file server that does not answer, a disk
// spinning up), done away from the window thread so that the window never waits on it.
class AsideWork {
public:
    virtual ~AsideWork() = default;
    // Runs `work` on a thread of its own, with COM initialised as the shell needs, and then
    // `done` on the window thread, from the window's message queue (or from settle). `path`
    // names what the work looks up. `work` touches only what it owns and the look-ups of
    // the file system and the system, which any thread may make. A work that never returns
    // is left behind: it holds no lock, file or window, and the program ends without waiting
    // for it. Answers the work's number, for settle.
    virtual std::uint32_t start(TextView path, std::function<void()> work, std::function<void()> done) = 0;
    // Waits up to `waitMs` in all for the works numbered; the `done` of each that returned
    // within that time runs now, before this returns, and not again from the queue.
    virtual void settle(const std::vector<std::uint32_t>& works, std::uint32_t waitMs) = 0;
};

// ---------------------------------------------------------------------------------------
// Picture objects: a handle of one of four kinds, owned by the picture. The last holder
// to let go destroys the handle, as the runtime's picture objects do.
enum class PictureKind : std::int32_t { Bitmap = 1, Metafile = 2, Icon = 3, EnhMetafile = 4 };

struct PictureObject {
    PictureKind kind = PictureKind::Bitmap;
    Handle handle = 0;
    Handle palette = 0;
    std::int32_t xExtent = 0;
    std::int32_t yExtent = 0;
    std::function<void(const PictureObject&)> release;  // destroys the handle; none: not ours
    PictureObject() = default;
    // One object, one release: a copy would destroy the handle twice.
    PictureObject(const PictureObject&) = delete;
    PictureObject& operator=(const PictureObject&) = delete;
    ~PictureObject() {
        if (release) release(*this);
    }
};
using Picture = std::shared_ptr<const PictureObject>;  // empty: no picture

inline Picture makePicture(PictureKind kind, Handle handle, std::function<void(const PictureObject&)> release,
                           Handle palette = 0, std::int32_t xExtent = 0, std::int32_t yExtent = 0) {
    auto p = std::make_shared<PictureObject>();
    p->kind = kind;
    p->handle = handle;
    p->palette = palette;
    p->xExtent = xExtent;
    p->yExtent = yExtent;
    p->release = std::move(release);
    return p;
}

// ---------------------------------------------------------------------------------------
// The system's services other than files and the code page.
struct NotifyRecord {  // the 88-byte tray record, little-endian, as the shell takes it
    std::array<std::uint8_t, 88> bytes{};
};

struct OsVersion {  // the fields of the system's version record that the program reads
    std::uint32_t major = 0, minor = 0, build = 0, platformId = 0;
};

struct AppVersion {
    int major = 0, minor = 0;
};

// The display as the system reports it: its dots per inch (LOGPIXELSX/LOGPIXELSY; 96 at
// 100 %, 120 at 125 % and "large fonts", 144 at 150 %, 192 at 200 %) and the icon sizes
// it asks for (SM_CXSMICON, SM_CXICON), which need not follow the dots per inch exactly.
struct ScreenMetrics {
    std::int32_t dpiX = 96, dpiY = 96;
    std::int32_t smallIcon = 16, icon = 32;
};

// What the user chose for how programs look: the value AppsUseLightTheme of the user's
// personalisation (none where the system has no such setting: before Windows 10) and
// whether high contrast is on.
struct SystemTheme {
    std::optional<std::uint32_t> appsUseLightTheme;
    bool highContrast = false;
};

// The colours of a popup menu that its owner draws itself, each as the system holds a
// colour (0x00BBGGRR).
struct MenuColours {
    std::uint32_t background = 0, text = 0, selectedBackground = 0, separator = 0;
    bool operator==(const MenuColours&) const = default;
};

// A rectangle of screen pixels, right and bottom outside it.
struct PixelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where a window of width x height goes that opens centred on a screen of screenWidth x
// screenHeight: there, as long as it lies wholly inside `work` (the part of the screen
// that no taskbar covers); otherwise moved, and if need be cut down, to lie inside it, so
// that its title bar is never out of reach.
inline PixelRect placeCentred(std::int32_t width, std::int32_t height, std::int32_t screenWidth,
                              std::int32_t screenHeight, PixelRect work) {
    auto place = [](std::int32_t size, std::int32_t screen, std::int32_t lo, std::int32_t hi, std::int32_t& at) {
        if (size > hi - lo) size = hi - lo;
        at = (screen - size) / 2;
        if (at + size > hi) at = hi - size;
        if (at < lo) at = lo;
        return size;
    };
    PixelRect r;
    width = place(width, screenWidth, work.left, work.right, r.left);
    height = place(height, screenHeight, work.top, work.bottom, r.top);
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

// The shell's object types, as GetObjectType answers.
inline constexpr std::uint32_t kObjBitmap = 7, kObjMetafile = 9, kObjEnhMetafile = 13;

// The shell's answer when the user refused what it asked (ERROR_CANCELLED).
inline constexpr std::int32_t kShellCancelled = 1223;

class System {
public:
    virtual ~System() = default;

    // The application.
    virtual Text programFolder() const = 0;  // without a trailing separator
    // The user's temporary folder (GetTempPath), without a trailing separator; empty when
    // the system names none.
    virtual Text tempFolder() const = 0;
    virtual AppVersion appVersion() const = 0;
    virtual bool previousInstance() = 0;      // another instance already runs
    // Ends the process at once with this exit code (headless: records it).
    virtual void endProgram(std::uint32_t exitCode) = 0;
    virtual void doEvents() = 0;              // processes the pending window messages once
    virtual std::int32_t messageBox(TextView prompt, std::int32_t style, TextView title) = 0;
    virtual double twipsPerPixelX() const = 0;
    virtual double twipsPerPixelY() const = 0;
    virtual ScreenMetrics screen() const = 0;
    // Read anew at every call: the user may switch it while the launcher runs.
    virtual SystemTheme theme() = 0;

    // Launching. startProgram starts a command line with no separate program name, so the
    // system takes the program from the line itself: a quoted first token names it exactly;
    // unquoted, the text up to each blank in turn is tried (".exe" added where it has no
    // extension) until a file is found. Answers a task identifier, 0 when nothing started.
    virtual std::uint32_t startProgram(TextView commandLine, std::int32_t windowStyle) = 0;
    // The shell's operation `verb` (null: its default, open) on `file`; the texts cross as
    // ANSI, a null verb or parameters and an empty directory as NULL. Answers the shell's
    // code: above 32 when handed over, else its error (2 file not found, 31 no program for
    // the verb), or kShellCancelled when the user refused (the elevation prompt's "no").
    // It returns only once the shell has handed the file over, DDE conversations included,
    // so that it may be called on a thread that ends when it returns.
    virtual std::int32_t shellExecute(Handle owner, const Text* verb, TextView file, const Text* parameters,
                                      TextView directory, std::int32_t show) = 0;
    // Whether Ctrl and Shift were both held down when the input being handled now was made.
    virtual bool controlAndShiftHeld() = 0;

    // Tray, keys, version, z-order.
    virtual bool notifyIcon(std::uint32_t message, const NotifyRecord& record) = 0;
    virtual void keyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uint32_t extra) = 0;
    virtual bool osVersion(OsVersion& out) = 0;  // false when the query fails
    virtual void setWindowPos(Handle window, std::int32_t insertAfter, std::int32_t x, std::int32_t y,
                              std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;

    // Menus, by the system's handles.
    virtual Handle getMenu(Handle window) = 0;
    virtual Handle getSubMenu(Handle menu, std::int32_t pos) = 0;
    virtual std::uint32_t getMenuItemID(Handle menu, std::int32_t pos) = 0;
    // Shows `bitmap` on item `id` (searched as by command, through the drop-downs of
    // `menu`) in place of its caption, drawn by the menu's owner exactly as the system
    // draws a picture item, with the picture kept in the item's own data. `name` is what
    // a screen reader speaks for it, `text` the item's text where the system keeps a text
    // on such an item (Windows 98 and 2000 on), which the system reads its keys from.
    // False when the item was not changed.
    virtual bool setMenuItemFace(Handle menu, std::uint32_t id, Handle bitmap, TextView name, TextView text) = 0;

    // Asking a launcher that runs in another process on this desktop for its menu.
    // Their resident windows, in the system's order.
    virtual std::vector<Handle> otherLauncherWindows() = 0;
    // Asks `window` to pop up its menu as a right click on its icon does; with
    // `onlyWhetherTaken`, only whether it would. True when it takes the request.
    virtual bool askLauncherForMenu(Handle window, bool onlyWhetherTaken) = 0;
    // Lets the process of `window` bring its windows to the front
    // (AllowSetForegroundWindow). False where the system has no such call (Windows 95,
    // 98, Me, NT 4).
    virtual bool allowToFront(Handle window) = 0;
    // Brings `window` to the front; as the system allows it to this process.
    virtual void bringToFront(Handle window) = 0;

    // Icons and drawing.
    virtual Handle extractIcon(TextView path, std::int32_t index) = 0;  // 0 none, 1 no icon file
    virtual Handle shellFileIcon(TextView path, bool small) = 0;       // 0 when the shell has none
    virtual void drawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) = 0;
    virtual void destroyIcon(Handle icon) = 0;
    virtual std::uint32_t getObjectType(Handle object) = 0;
    virtual void textOut(Handle dc, std::int32_t x, std::int32_t y, std::string_view ansi, std::int32_t count) = 0;
    // How many pixels wide the ANSI text is in the font selected into `dc`.
    virtual std::int32_t textWidth(Handle dc, std::string_view ansi) = 0;
    // Makes a picture object that owns `handle`; an empty picture when that fails.
    virtual Picture createPicture(PictureKind kind, Handle handle, Handle palette, std::int32_t xExtent,
                                  std::int32_t yExtent) = 0;
};

// ---------------------------------------------------------------------------------------
// Controls of the forms runtime. Positions and sizes are in the container's units
// (twips on the settings window, pixels on the resident form).
class Control {
public:
    virtual ~Control() = default;
    virtual bool visible() const = 0;
    virtual void setVisible(bool) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool) = 0;
    virtual double left() const = 0;
    virtual double top() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual void setTop(double) = 0;
    virtual void setWidth(double) = 0;
    virtual void setHeight(double) = 0;
};

// Labels and list boxes hold a text up to its first NUL, as the system's controls do.
class Label : public Control {
public:
    virtual Text caption() const = 0;
    virtual void setCaption(TextView) = 0;
    // The lines that the label's font needs to show `text` whole at the label's width,
    // broken as the label breaks it; 1 for an empty text.
    virtual std::int32_t linesFor(TextView text) const = 0;
};

class Button : public Control {};

class CheckBox : public Control {
public:
    virtual std::int16_t value() const = 0;
    // A changed value raises the box's Click event, as a click by the user does. The box
    // has two states: 1 checks it, and any other value clears it (value() then answers 0).
    virtual void setValue(std::int16_t) = 0;
};

class ListBox : public Control {
public:
    virtual void clear() = 0;
    virtual void addItem(TextView) = 0;
    virtual std::int32_t count() const = 0;
    virtual Text item(std::int32_t index) const = 0;
    virtual std::int32_t listIndex() const = 0;  // -1: nothing selected
    // Raises the list's Click event, as a click by the user does.
    virtual void setListIndex(std::int32_t) = 0;
};

class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual bool visible() const = 0;
    virtual void setVisible(bool) = 0;
    virtual Text tag() const = 0;
    virtual void setTag(TextView) = 0;
};

class PictureBox : public Control {
public:
    virtual Picture picture() const = 0;
    // Starts the surface afresh: background, then the picture at the top-left corner.
    virtual void setPicture(Picture) = 0;
    // The surface as a picture (a bitmap).
    virtual Picture image() = 0;
    virtual Handle hdc() = 0;
    virtual double scaleWidth() const = 0;   // inner size in the box's own units
    virtual double scaleHeight() const = 0;
    // Paints `source`'s picture into this box's surface (all numbers in this box's units).
    virtual void paintPicture(const PictureBox& source, double dx, double dy, double dw, double dh, double sx,
                              double sy, double sw, double sh) = 0;
};

class Form {
public:
    virtual ~Form() = default;
    virtual Handle hwnd() const = 0;
    virtual Text caption() const = 0;
    virtual void setCaption(TextView) = 0;
    virtual void move(double left, double top) = 0;  // twips
    virtual double left() const = 0;                  // outer position and size, twips
    virtual double top() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual bool visible() const = 0;
    virtual void show() = 0;  // modeless
    virtual void hide() = 0;
    virtual void setIcon(Picture) = 0;
    virtual Handle iconHandle() const = 0;  // 0 when the form has no icon
};

}  // namespace bq::platform
