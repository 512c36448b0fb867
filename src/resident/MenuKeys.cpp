#include "resident/MenuKeys.h"

namespace bq {

namespace {
// The character as it counts for the pick: a full-width letter or digit as its ASCII
// form, a letter in upper case; 0 for any character that picks nothing.
char16_t keyOf(char16_t c) {
    if ((c >= u'\uFF10' && c <= u'\uFF19') || (c >= u'\uFF21' && c <= u'\uFF3A') || (c >= u'\uFF41' && c <= u'\uFF5A'))
        c = static_cast<char16_t>(c - 0xFEE0);
    c = upperAscii(c);
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return c;
    return 0;
}
}  // namespace

Text menuItemText(TextView name) {
    Text out;
    out.reserve(name.size());
    for (char16_t c : name) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

platform::MenuKeyAnswer pickByFirstCharacter(const std::vector<Text>& names, std::int32_t selected, char16_t typed) {
    using Act = platform::MenuKeyAnswer::Act;
    const char16_t key = keyOf(typed);
    if (key == 0) return {};
    std::vector<std::int32_t> matches;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty() && keyOf(names[i].front()) == key) matches.push_back(static_cast<std::int32_t>(i));
    if (matches.empty()) return {};
    if (matches.size() == 1) return {Act::Execute, matches.front()};
    for (std::int32_t m : matches)
        if (m > selected) return {Act::Select, m};
    return {Act::Select, matches.front()};
}

}  // namespace bq
