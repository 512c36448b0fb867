#pragma once
#include "platform/Platform.h"

namespace bq::platform::win32 {

// The system's ANSI code page (CP_ACP), as the W/A conversions of the system see it.
class CodePageWin32 final : public CodePage {
public:
    Bytes toAnsi(TextView text) const override;
    Text fromAnsi(std::string_view bytes) const override;
};

}  // namespace bq::platform::win32
