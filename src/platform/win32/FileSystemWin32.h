#pragma once
#include "platform/Platform.h"

namespace bq::platform::win32 {

// Files through the A API, paths in the code page; a file is replaced in one move where
// the system has a replacing move, in steps where it has none (the 9x family).
class FileSystemWin32 final : public FileSystem {
public:
    // A look at an empty floppy or CD drive fails at once instead of stopping the program
    // in the system's "insert a disk" box, whoever asks: this file system (stamp relies on
    // it), the shell's icon lookup, its helpers. Where the system keeps a mode per thread
    // (Windows 7 on), it is set for the calling thread, and the process keeps the system's
    // default mode, which the programs the shell starts inherit: every thread of the program
    // that looks at files calls this before it does. Elsewhere the mode is the process's,
    // shared by its threads, and is set once.
    static void failCriticalErrors();

    bool exists(TextView path) const override;
    Lookup lookUp(TextView path) const override;
    std::optional<Bytes> readAtMost(TextView path, std::uint64_t maxBytes) const override;
    std::unique_ptr<FileWriter> replace(TextView path, Replacing how = Replacing::Existing,
                                        Writers writers = Writers::Alone) override;
    FinishOutcome finishReplacement(TextView path) override;
    Text replacementLeftover(TextView path) override;
    // LockFile on byte 0 of the lock file, polled: both families have it, and under Wine it
    // is also a POSIX lock of the file, which the console tool on Linux takes too.
    LockResult lock(TextView path, std::uint32_t waitMs) override;
    bool copy(TextView from, TextView to) override;
    bool writeNew(TextView path, std::string_view bytes) override;
    bool remove(TextView path) override;
    std::optional<Text> shortPath(TextView path) const override;
    FileStamp stamp(TextView path) const override;
    DriveKind driveKind(TextView root) const override;
    Text workingFolder() const override;
};

}  // namespace bq::platform::win32
