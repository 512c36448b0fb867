// Every input of the fuzz corpus in the tree, the inputs that once broke a rule among
// them, goes through the fuzz targets' checks on every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace bq::test {
namespace {

// Pairs the name of a corpus folder under tests/fuzz/corpus with the check that every file in that
// folder is fed to.
struct Target {
    const char* folder;
    void (*check)(const std::uint8_t*, std::size_t);
};
// Lets gtest print a parameter as its folder name rather than as raw bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.folder; }

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryInputKeepsTheRules) {
    // Built from BQ_SOURCE_DIR, so the corpus is read from the source tree whatever the working
    // directory of the run.
    const std::filesystem::path folder = std::filesystem::path(BQ_SOURCE_DIR) / "tests/fuzz/corpus" / GetParam().folder;
    // Set before any input is checked and never reset here, so it stays set for every later test
    // in the same process.
    fuzz::brokenRuleThrows() = true;
    int inputs = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        // Reads the whole file as binary; an empty file gives a size of 0 and is still checked.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().filename().string());
        EXPECT_NO_THROW(GetParam().check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ++inputs;
    }
    // Keeps a missing or emptied folder from passing with nothing checked.
    EXPECT_GT(inputs, 0) << "no seeds in " << folder;
}

// Each instance is named by its folder, so these folder names must stay valid gtest names
// (letters, digits, underscores).
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values(Target{"resident_read", fuzz::residentRead},
                                           Target{"settings_window", fuzz::settingsWindow},
                                           Target{"drop_shortcut", fuzz::dropShortcut},
                                           Target{"menu_entry", fuzz::menuEntry}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
}  // namespace bq::test
