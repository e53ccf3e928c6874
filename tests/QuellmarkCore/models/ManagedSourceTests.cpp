#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/models/AppStatus.hpp"
#include "QuellmarkCore/models/ManagedSource.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using testing::decoded;
using testing::parseJson;
using testing::sampleApp;

ManagedUpdater updater() {
    return ManagedUpdater{"Editor Updater", "com.example.Updater",
                          Url::parse("https://example.com/updater"),
                          Url::parse("file:///Library/Updater.app/")};
}

TEST(ManagedSourceJson, EachCaseHasItsStoredFormAndReadsBack) {
    struct Case {
        ManagedSource source;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {ManagedSource::appStore(), R"("appStore")"},
        {ManagedSource::setapp(), R"("setapp")"},
        {ManagedSource::mdm(), R"("mdm")"},
        {ManagedSource::companyInternal(), R"("companyInternal")"},
        {ManagedSource::developmentBuild(), R"("developmentBuild")"},
        {ManagedSource::discontinued(), R"({"discontinued": {}})"},
        {ManagedSource::discontinued(Url::parse("https://example.com/eol")),
         R"({"discontinued": {"page": "https://example.com/eol"}})"},
        {ManagedSource::vendor(ManagedUpdater{"Editor Updater", {}, {}, {}}),
         R"({"vendor": {"name": "Editor Updater"}})"},
        {ManagedSource::vendor(updater()),
         R"({"vendor": {"name": "Editor Updater", "bundleID": "com.example.Updater",
             "url": "https://example.com/updater", "appPath": "file:///Library/Updater.app/"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json(c.source), parseJson(c.stored)) << c.stored;
        EXPECT_EQ(decoded<ManagedSource>(parseJson(c.stored)), c.source) << c.stored;
    }
}

TEST(ManagedSourceJson, ReadingRefusesWhatItDoesNotKnow) {
    try {
        decoded<ManagedSource>(json("AppStore"));
        FAIL() << "a case name in other letter case must not read";
    } catch (const JsonDecodeError& error) {
        EXPECT_STREQ(error.what(), "unknown managed source AppStore");
    }
    const std::vector<const char*> bad = {
        R"("app Store")",
        R"({})",
        R"({"other": {}})",
        R"({"vendor": {}})",
        R"({"vendor": {"name": 3}})",
        R"({"vendor": {"name": "U", "url": "not a url"}})",
        R"({"discontinued": {"page": 5}})",
        R"({"discontinued": "https://example.com"})",
        R"(7)",
    };
    for (const char* text : bad) {
        EXPECT_THROW(decoded<ManagedSource>(parseJson(text)), JsonDecodeError) << text;
    }
    // Both keys: discontinued wins; other keys are ignored.
    EXPECT_EQ(decoded<ManagedSource>(parseJson(
                  R"({"vendor": {"name": "U"}, "discontinued": {"page": null}, "x": 1})")),
              ManagedSource::discontinued());
}

TEST(ManagedSource, UpdaterNamesAndCaseTests) {
    struct Case {
        ManagedSource source;
        const char* name;
        bool discontinued = false;
        bool internal = false;
        bool development = false;
    };
    const std::vector<Case> cases = {
        {ManagedSource::vendor(updater()), "Editor Updater"},
        {ManagedSource::discontinued(), "no one", true},
        {ManagedSource::discontinued(Url::parse("https://example.com/eol")), "no one", true},
        {ManagedSource::appStore(), "the App Store"},
        {ManagedSource::setapp(), "Setapp"},
        {ManagedSource::mdm(), "your organisation"},
        {ManagedSource::companyInternal(), "your organisation", false, true},
        {ManagedSource::developmentBuild(), "you", false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.source.updaterName(), c.name);
        EXPECT_EQ(c.source.isDiscontinued(), c.discontinued) << c.name;
        EXPECT_EQ(c.source.isCompanyInternal(), c.internal) << c.name;
        EXPECT_EQ(c.source.isDevelopmentBuild(), c.development) << c.name;
    }
    EXPECT_NE(ManagedSource::discontinued(),
              ManagedSource::discontinued(Url::parse("https://a.b/")));
}

TEST(AppStatus, EqualityComparesTheCaseAndEveryPayload) {
    const auto app = sampleApp();
    using S = AppStatus;
    EXPECT_EQ(S(S::Managed{app, ManagedSource::mdm()}), S(S::Managed{app, ManagedSource::mdm()}));
    EXPECT_NE(S(S::Managed{app, ManagedSource::mdm()}),
              S(S::Managed{app, ManagedSource::appStore()}));
    EXPECT_NE(S(S::SelfUpdating{app, "2.0", UpdateChannel::sparkle}),
              S(S::SelfUpdating{app, std::nullopt, UpdateChannel::sparkle}));
    EXPECT_NE(S(S::UpToDate{app, UpdateChannel::sparkle}), S(S::Uncovered{app}));
    EXPECT_NE(S(S::Uncovered{app}), S(S::Uncovered{app.landed("1.3", "130")}));
    EXPECT_NE(S(S::CheckFailed{app, "timed out"}), S(S::CheckFailed{app, "refused"}));

    RemoteRelease release;
    release.latestVersion = "2.0";
    const AvailableUpdate update(app, UpdateChannel::github, release);
    auto rollback = update;
    rollback.isRollback = true;
    EXPECT_EQ(S(S::UpdateAvailable{update}), S(S::UpdateAvailable{update}));
    EXPECT_NE(S(S::UpdateAvailable{update}), S(S::UpdateAvailable{rollback}));
}

}  // namespace
}  // namespace quellmark
