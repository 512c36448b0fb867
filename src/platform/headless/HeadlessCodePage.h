#pragma once
#include <string>

#include "platform/Platform.h"

namespace bq::platform::headless {

// The ANSI code page of the target, 932, through the host's iconv, with the same rules as
// the Windows backend: unrepresentable characters become '?', and bytes that are no
// character of the code page travel as U+DC80 + byte.
class HeadlessCodePage final : public CodePage {
public:
    HeadlessCodePage();
    ~HeadlessCodePage() override;
    HeadlessCodePage(const HeadlessCodePage&) = delete;
    HeadlessCodePage& operator=(const HeadlessCodePage&) = delete;

    Bytes toAnsi(TextView text) const override;
    Text fromAnsi(std::string_view bytes) const override;

private:
    void* toWide_;    // iconv_t, code page -> UTF-16LE
    void* fromWide_;  // iconv_t, UTF-16LE -> code page
};

}  // namespace bq::platform::headless
