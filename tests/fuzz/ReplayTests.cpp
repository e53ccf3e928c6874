// Every fuzz target over its seed corpus (tests/fuzz/corpus/<target>) and the inputs fuzzing
// found (tests/fixtures/fuzz/<target>), so that an input once fixed stays fixed.

#include "tests/fuzz/FuzzTarget.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace quellmark::fuzz {
namespace {

// Corpora stay small enough to replay on every test run.
constexpr std::size_t kMaxCorpusFiles = 200;

std::vector<std::filesystem::path> inputs(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Replay : public testing::TestWithParam<std::string> {
  protected:
    static void SetUpTestSuite() { setMode(Mode::replay); }
};

TEST_P(Replay, KeepsEveryPromiseOverItsCorpusAndFindings) {
    const Target target = targets().at(GetParam());
    const auto seeds = inputs(std::filesystem::path(QUELLMARK_FUZZ_CORPUS) / GetParam());
    const auto findings = inputs(std::filesystem::path(QUELLMARK_FUZZ_FINDINGS) / GetParam());
    EXPECT_FALSE(seeds.empty()) << "a target without seeds";
    EXPECT_LE(seeds.size(), kMaxCorpusFiles);
    EXPECT_LE(findings.size(), kMaxCorpusFiles);
    for (const auto* group : {&seeds, &findings}) {
        for (const auto& file : *group) {
            const auto bytes = contents(file);
            try {
                target(bytes);
            } catch (const Failure& failure) {
                ADD_FAILURE() << file << ": " << failure.what;
            }
        }
    }
}

std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& [name, target] : targets()) {
        all.push_back(name);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, testing::ValuesIn(names()),
                         [](const auto& info) { return info.param; });

TEST(ReplayFindings, EveryFindingsFolderBelongsToATarget) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QUELLMARK_FUZZ_FINDINGS))) {
        EXPECT_TRUE(targets().contains(entry.path().filename().string())) << entry.path();
    }
}

}  // namespace
}  // namespace quellmark::fuzz
