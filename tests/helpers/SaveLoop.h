#pragma once
// The two settings that the save-loop helper writes in turn, for it and for the test
// that kills it: two files of different lengths and line counts, so that any mix of
// the two, or any piece of one, is told from both. Each save's title ends with its
// generation, counted on across the helper's runs, so that a read tells which save it
// found: even generations save the first settings, odd ones the second.
#include <cstdint>
#include <string>
#include <vector>

namespace bq::test::saveloop {

struct Settings {
    std::string title;                // UTF-8
    bool defShown;
    int check;
    std::string def;                  // UTF-8
    std::vector<std::string> entries; // UTF-8
};

inline Settings first(std::int64_t generation) {
    return {"甲 " + std::to_string(generation), true, 1, "C:\\Tools\\既定.exe -a",
            {"C:\\一.txt", "D:\\二\\", "E:\\三.lnk"}};
}

inline Settings second(std::int64_t generation) {
    Settings s{"乙のランチャー " + std::to_string(generation), false, 0, "", {}};
    for (int i = 0; i < 30; ++i)
        s.entries.push_back("C:\\Program Files\\道具" + std::to_string(i) + "\\tool" + std::to_string(i) +
                            ".exe /option " + std::string(static_cast<std::size_t>(i), 'x'));
    return s;
}

inline Settings ofGeneration(std::int64_t generation) {
    return generation % 2 == 0 ? first(generation) : second(generation);
}

// What the helper tells the test through a small file of its own, each written in one
// call before and after a save: the generation of the last save it began, and of the last
// one that reported success; -1 for none.
struct Progress {
    std::int64_t started = -1;
    std::int64_t acknowledged = -1;
};

}  // namespace bq::test::saveloop
