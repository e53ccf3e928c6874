#include "QuellmarkCore/scanning/resolver/IntegrityPolicy.hpp"

#include "QuellmarkCore/models/RemoteRelease.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

RemoteRelease integrityRelease(std::string version, std::optional<std::string> sha256,
                               std::optional<std::string> sha512,
                               std::optional<std::string> edSignature) {
    RemoteRelease release;
    release.latestVersion = std::move(version);
    release.sha256 = std::move(sha256);
    release.sha512 = std::move(sha512);
    release.edSignature = std::move(edSignature);
    return release;
}

TEST(IntegrityPolicy, TheFirstProofThatHoldsDecides) {
    using V = IntegrityPolicy::Verification;
    const SignatureState team{SignatureState::Valid{"T"}};
    const SignatureState adHoc{SignatureState::Valid{std::nullopt}};
    struct Case {
        const char* name;
        RemoteRelease release;
        std::optional<std::string> key;
        std::optional<SignatureState> installed;
        bool needs;
        V expected;
    };
    const std::vector<Case> cases = {
        {"empty sha256, signed team", integrityRelease("1", "", std::nullopt, std::nullopt),
         std::nullopt, team, true, IntegrityPolicy::PublisherContinuity{"T"}},
        {"sha512", integrityRelease("1", "", "abc", std::nullopt), std::nullopt, std::nullopt,
         false, IntegrityPolicy::Checksum{}},
        {"signature without key", integrityRelease("1", std::nullopt, std::nullopt, "sig"),
         std::nullopt, std::nullopt, true, IntegrityPolicy::None{}},
        {"signature with empty key", integrityRelease("1", std::nullopt, std::nullopt, "sig"), "",
         team, true, IntegrityPolicy::PublisherContinuity{"T"}},
        {"signature with key", integrityRelease("1", std::nullopt, std::nullopt, "sig"), "key",
         SignatureState{SignatureState::Invalid{}}, false, IntegrityPolicy::FeedSignature{}},
        {"ad hoc", integrityRelease("1", std::nullopt, std::nullopt, std::nullopt), std::nullopt,
         adHoc, true, IntegrityPolicy::None{}},
        {"unsigned", integrityRelease("1", std::nullopt, std::nullopt, std::nullopt), std::nullopt,
         SignatureState{SignatureState::Unsigned{}}, true, IntegrityPolicy::None{}},
        {"invalid", integrityRelease("1", std::nullopt, std::nullopt, std::nullopt), std::nullopt,
         SignatureState{SignatureState::Invalid{}}, true, IntegrityPolicy::None{}},
        // codesign gave no answer: the embedded signature's team is the continuity.
        {"unknown, embedded team", integrityRelease("1", std::nullopt, std::nullopt, std::nullopt),
         std::nullopt, SignatureState{SignatureState::Unknown{"T"}}, true,
         IntegrityPolicy::PublisherContinuity{"T"}},
        {"unknown, no team", integrityRelease("1", std::nullopt, std::nullopt, std::nullopt),
         std::nullopt, SignatureState{SignatureState::Unknown{}}, true, IntegrityPolicy::None{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntegrityPolicy::needsInstalledSignature(c.release, c.key), c.needs) << c.name;
        EXPECT_EQ(IntegrityPolicy::verification(c.release, c.key, c.installed), c.expected)
            << c.name;
    }
}

TEST(IntegrityPolicy, UnverifiableVersionsAskForTheInstalledStateOnceAndOnlyWhenNeeded) {
    int asked = 0;
    const auto unsignedCopy = [&] {
        ++asked;
        return std::optional<SignatureState>(SignatureState{SignatureState::Unsigned{}});
    };
    const std::vector<RemoteRelease> proven = {
        integrityRelease("2", "abc", std::nullopt, std::nullopt),
        integrityRelease("3", std::nullopt, std::nullopt, "sig")};
    EXPECT_TRUE(IntegrityPolicy::unverifiableVersions(proven, "key", unsignedCopy).empty());
    EXPECT_EQ(asked, 0);

    const std::vector<RemoteRelease> mixed = {
        integrityRelease("2", "abc", std::nullopt, std::nullopt),
        integrityRelease("3", std::nullopt, std::nullopt, std::nullopt),
        integrityRelease("4", std::nullopt, std::nullopt, "sig")};
    EXPECT_EQ(IntegrityPolicy::unverifiableVersions(mixed, std::nullopt, unsignedCopy),
              (std::set<std::string>{"3", "4"}));
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace quellmark
