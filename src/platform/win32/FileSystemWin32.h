#pragma once
#include "platform/Platform.h"

namespace bq::platform::win32 {

// Files through the W API; paths are the program's UTF-16 text.
class FileSystemWin32 final : public FileSystem {
public:
    bool exists(TextView path) const override;
    std::optional<Bytes> read(TextView path) const override;
    std::unique_ptr<FileWriter> replace(TextView path) override;
    bool copy(TextView from, TextView to) override;
    bool remove(TextView path) override;
    FileStamp stamp(TextView path) const override;
};

}  // namespace bq::platform::win32
