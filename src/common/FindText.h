#pragma once
#include <cstdint>

#include "common/Text.h"

namespace bq {

// Case-sensitive search with 1-based positions. With findLast 0, `position` becomes
// the first occurrence of `pattern` (0 when absent) and `count` is left alone. With any
// other findLast, `count` and `position` start at 0, then the search repeats from one
// character after each hit: `position` ends at the last occurrence and `count` at the
// number of occurrences found.
void FindText(std::int16_t findLast, TextView text, TextView pattern, std::int32_t& position,
              std::int32_t& count);

// The same searches for callers that want a value.
std::int32_t findFirst(TextView text, TextView pattern);
std::int32_t findLast(TextView text, TextView pattern);

}  // namespace bq
