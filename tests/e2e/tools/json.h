/*
 * Builds JSON by appending to a string. utf8 and wide convert between UTF-16 and UTF-8, and
 * jsonQuote escapes UTF-8 into a quoted literal. JsonObject and JsonArray grow their text one
 * member at a time in call order, closing the bracket only in text(). Nested values go in by
 * passing one builder's text() to raw or add, which insert it unchecked; a repeated key is written
 * twice.
 */
#pragma once
// Small JSON writer for the test tools: every line they print is one JSON object, so
// that the Python side can read it without guessing at formats. Text is UTF-8.
#include <windows.h>

#include <cstdint>
#include <string>

inline std::string utf8(const wchar_t* s, int len = -1)
{
    // A zero length would make WideCharToMultiByte fail, so it and null both give an empty string
    // up front.
    if (!s || len == 0) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, s, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, len, out.data(), n, nullptr, nullptr);
    // With len -1 the count includes the terminating NUL, which is dropped: L"ab" gives n 3 and
    // the result "ab". An explicit length produces no NUL.
    if (len < 0 && !out.empty() && out.back() == '\0') out.pop_back();
    return out;
}
inline std::string utf8(const std::wstring& s) { return utf8(s.c_str(), static_cast<int>(s.size())); }

inline std::wstring wide(const std::string& s)
{
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

inline void jsonQuote(std::string& out, const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Handles print as unsigned decimals: on the 32-bit target they are 32-bit values and
// tests pass them back on the command line.
inline unsigned long handleValue(const void* h) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)); }

class JsonObject {
public:
    JsonObject& str(const char* k, const std::wstring& v) { key(k); jsonQuote(s_, utf8(v)); return *this; }
    JsonObject& str8(const char* k, const std::string& v) { key(k); jsonQuote(s_, v); return *this; }
    JsonObject& num(const char* k, long long v) { key(k); s_ += std::to_string(v); return *this; }
    JsonObject& handle(const char* k, const void* h) { return num(k, static_cast<long long>(handleValue(h))); }
    JsonObject& flag(const char* k, bool v) { key(k); s_ += v ? "true" : "false"; return *this; }
    JsonObject& rect(const char* k, const RECT& r)
    {
        key(k);
        s_ += '[' + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) + ','
            + std::to_string(r.bottom) + ']';
        return *this;
    }
    JsonObject& raw(const char* k, const std::string& json) { key(k); s_ += json; return *this; }
    // Leaves s_ open, so members can still be added and text() called again.
    std::string text() const { return s_ + '}'; }

private:
    void key(const char* k)
    {
        // s_ starts as "{", so a size above 1 means a member is already written and a comma must
        // come first.
        s_ += s_.size() > 1 ? "," : "";
        jsonQuote(s_, k);
        s_ += ':';
    }
    std::string s_ = "{";
};

class JsonArray {
public:
    // Same comma rule as JsonObject::key, with "[" as the starting text.
    JsonArray& add(const std::string& json) { s_ += s_.size() > 1 ? "," : ""; s_ += json; return *this; }
    JsonArray& addStr(const std::wstring& v) { s_ += s_.size() > 1 ? "," : ""; jsonQuote(s_, utf8(v)); return *this; }
    JsonArray& addNum(long long v) { return add(std::to_string(v)); }
    std::string text() const { return s_ + ']'; }

private:
    std::string s_ = "[";
};
