#pragma once
// The two settings that the save-loop helper writes in turn, for it and for the test
// that kills it: two files of different lengths and line counts, so that any mix of
// the two, or any piece of one, is told from both.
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

inline Settings first() {
    return {"甲", true, 1, "C:\\Tools\\既定.exe -a", {"C:\\一.txt", "D:\\二\\", "E:\\三.lnk"}};
}

inline Settings second() {
    Settings s{"乙のランチャー", false, 0, "", {}};
    for (int i = 0; i < 30; ++i)
        s.entries.push_back("C:\\Program Files\\道具" + std::to_string(i) + "\\tool" + std::to_string(i) +
                            ".exe /option " + std::string(static_cast<std::size_t>(i), 'x'));
    return s;
}

}  // namespace bq::test::saveloop
