// What each refusal tells the row and the checks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/install/TrustCheck.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

TEST(ReleaseRefusalProperties, EachCaseAnswersAsTabled) {
    struct Row {
        ReleaseRefusal refusal;
        bool caution;
        bool pageCannotHelp;
        bool protects;
        bool holdsBackOnIntel;
        bool holdsBackOnAppleSilicon;
    };
    using R = ReleaseRefusal;
    const Row rows[] = {
        {R::differentApp, true, false, false, false, false},
        {R::signedWorse, true, false, false, false, false},
        {R::archiveSignature, true, false, false, false, false},
        {R::noAppInDownload, true, false, false, false, false},
        {R::unsupportedFormat, true, false, false, false, false},
        {R::needsNewerMacOS, true, true, true, false, false},
        {R::wrongArchitecture, true, false, false, true, false},
        {R::needsAppleSilicon, true, true, true, true, true},
        {R::appStoreOnly, true, true, false, false, false},
        {R::demoEdition, true, true, false, false, false},
        {R::alreadyInstalled, false, true, false, false, false},
        {R::putBackByOwnUpdater, false, true, false, false, false},
    };
    ASSERT_EQ(std::size(rows), kAllReleaseRefusals.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        const auto name = std::string(rawValue(row.refusal));
        EXPECT_EQ(kAllReleaseRefusals[i], row.refusal) << "declaration order at " << name;
        EXPECT_EQ(isCaution(row.refusal), row.caution) << name;
        EXPECT_EQ(downloadPageCannotHelp(row.refusal), row.pageCannotHelp) << name;
        EXPECT_EQ(protectsAWorkingCopy(row.refusal), row.protects) << name;
        EXPECT_EQ(holdsBackForAppleSilicon(row.refusal, PayloadArchitecture::x86_64),
                  row.holdsBackOnIntel)
            << name;
        EXPECT_EQ(holdsBackForAppleSilicon(row.refusal, PayloadArchitecture::arm64),
                  row.holdsBackOnAppleSilicon)
            << name;
        EXPECT_FALSE(sentence(row.refusal).empty()) << name;
    }
    // The Mach-O values the Mac reports, not just the named constants.
    EXPECT_TRUE(holdsBackForAppleSilicon(ReleaseRefusal::wrongArchitecture, 0x1000007));
    EXPECT_FALSE(holdsBackForAppleSilicon(ReleaseRefusal::wrongArchitecture, 0x100000C));
}

TEST(ReleaseRefusalProperties, TextValuesMatchExactly) {
    for (const auto refusal : kAllReleaseRefusals) {
        EXPECT_EQ(releaseRefusalFromRawValue(rawValue(refusal)), refusal);
        EXPECT_EQ(nlohmann::json(refusal).get<ReleaseRefusal>(), refusal);
    }
    EXPECT_FALSE(releaseRefusalFromRawValue("signedworse"));
    EXPECT_FALSE(releaseRefusalFromRawValue(""));
    EXPECT_THROW(nlohmann::json(3).get<ReleaseRefusal>(), JsonDecodeError);
    EXPECT_EQ(trustCheckFromRawValue("gatekeeper"), TrustCheck::gatekeeper);
    EXPECT_FALSE(trustCheckFromRawValue("Gatekeeper"));
}

}  // namespace
}  // namespace quellmark
