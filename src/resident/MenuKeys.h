#pragma once
// Keys in the open launch menu. A launch item's text is its display name, and a file's
// name may hold any character, "&" too: the system must not read a key from it. Instead
// a typed letter or digit picks the launch items whose display name starts with it, as
// Windows picks by mnemonic.
#include <cstdint>
#include <vector>

#include "platform/Forms.h"

namespace bq {

// The menu text of a launch item named `name`: every "&" doubled, so that it shows as
// itself and makes no key.
Text menuItemText(TextView name);

// The answer to `typed` in a menu whose first items are the launch items named `names`,
// in their order, while the item at `selected` is chosen (-1: none). A letter or digit
// matches a name that starts with it, in either letter case, full-width letters and
// digits counting as their ASCII forms. One match is started at once; of several, the
// first after the chosen one (round to the first) is chosen; no match, or any other
// character, does nothing.
platform::MenuKeyAnswer pickByFirstCharacter(const std::vector<Text>& names, std::int32_t selected, char16_t typed);

}  // namespace bq
