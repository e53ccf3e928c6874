#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

namespace da = download_architecture;

TEST(DownloadArchitecture, LabelsFileNamesForEachArchitecture) {
    struct Row {
        const char* name;
        DownloadArchitecture onArm;
        DownloadArchitecture onIntel;
    };
    using enum DownloadArchitecture;
    const Row rows[] = {
        {"App-2.1-arm64.dmg", native, other},
        {"App-2.1-x64.zip", other, native},
        {"App-Intel.dmg", other, native},
        {"App-arm64-x86_64.dmg", other, other},
        {"App-Universal.dmg", universal, universal},
        {"App.dmg", unlabelled, unlabelled},
        {"MyApp-Apple-Silicon.dmg", native, other},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(da::label(row.name, "arm64"), row.onArm) << row.name;
        EXPECT_EQ(da::label(row.name, "x86_64"), row.onIntel) << row.name;
    }
}

TEST(DownloadArchitecture, NamesAppleSiliconByWordAfterTheFirst) {
    EXPECT_TRUE(da::namesAppleSilicon("myapp-silicon.dmg"));
    EXPECT_FALSE(da::namesAppleSilicon("silicon-notes.dmg"));
    EXPECT_FALSE(da::namesAppleSilicon("builds/silicon/app.dmg"));
    EXPECT_FALSE(da::namesAppleSilicon("App-ARM64.dmg"));  // the caller lower-cases
    EXPECT_TRUE(da::namesAppleSilicon("dl/app-aarch64.tar.gz"));
}

}  // namespace
}  // namespace quellmark
