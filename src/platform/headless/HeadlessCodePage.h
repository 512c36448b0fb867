#pragma once
#include <string>

#include "platform/Platform.h"

namespace bq::platform::headless {

// The ANSI code page through the host's iconv (CP932 unless told otherwise), with the
// same rules as the Windows backend: unrepresentable characters become '?', and bytes
// that are no character of the code page travel as U+DC80 + byte.
class HeadlessCodePage final : public CodePage {
public:
    explicit HeadlessCodePage(unsigned codePage = 932);
    ~HeadlessCodePage() override;
    HeadlessCodePage(const HeadlessCodePage&) = delete;
    HeadlessCodePage& operator=(const HeadlessCodePage&) = delete;

    Bytes toAnsi(TextView text) const override;
    Text fromAnsi(std::string_view bytes) const override;

private:
    unsigned id_;
    void* toWide_;    // iconv_t, code page -> UTF-16LE
    void* fromWide_;  // iconv_t, UTF-16LE -> code page
};

}  // namespace bq::platform::headless
