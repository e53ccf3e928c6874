#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/scanning/resolver/OwnFeedDownloadLine.hpp"
#include "QuellmarkCore/sources/curated/ManagedSourceNaming.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quellmark {
namespace {

using C = UpdateChannel;
using DeclinedKind = SourceDeclinedKind;

InstalledApp app(std::string shortVersion) {
    InstalledApp a;
    a.id = a.bundleID = "com.example.editor";
    a.name = "Editor";
    a.path = *Url::parse("file:///Applications/Editor.app/");
    a.shortVersion = std::move(shortVersion);
    return a;
}

RemoteRelease release(std::string version) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    r.downloadURL = Url::parse("https://dl.example.com/editor.zip");
    return r;
}

/// A scripted catalogue source: answers its managed entry, counts questions.
class FakeCatalogue : public UpdateSource, public ManagedSourceNaming {
  public:
    FakeCatalogue(C channel, std::optional<ManagedSource> entry)
        : channel_(channel), entry_(std::move(entry)) {}
    C channel() const override { return channel_; }
    std::optional<RemoteRelease> latestRelease(const InstalledApp&, std::stop_token,
                                               const SourceContext&) override {
        return std::nullopt;
    }
    std::optional<ManagedSource> managedSource(const InstalledApp&, std::stop_token,
                                               const SourceContext&) override {
        ++asked;
        return entry_;
    }
    int asked = 0;

  private:
    C channel_;
    std::optional<ManagedSource> entry_;
};

/// A scripted Homebrew source: throws or answers as told.
class FakeCasks : public UpdateSource, public HomebrewCaskMatching {
  public:
    std::function<std::optional<RemoteRelease>()> answer;
    std::function<CaskMatch()> match;
    C channel() const override { return C::homebrew; }
    std::optional<RemoteRelease> latestRelease(const InstalledApp&, std::stop_token,
                                               const SourceContext&) override {
        return answer();
    }
    CaskMatch identityMatch(const InstalledApp&, std::stop_token) override { return match(); }
};

UpdateResolver resolver(std::vector<std::shared_ptr<UpdateSource>> sources = {}) {
    UpdateResolver r;
    r.sources = std::move(sources);
    r.crowdVersionsShown = [] { return true; };
    return r;
}

SourceReport report(C channel, SourceReport::Outcome outcome) {
    SourceReport r;
    r.channel = channel;
    r.outcome = std::move(outcome);
    return r;
}

TEST(CrowdFallback, NeverOffersAnInstallableUpdate) {
    auto crowd = release("2.0");
    crowd.sha256 = "abc";
    auto offer = UpdateResolver::crowdUpdate(crowd, app("1.0"));
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->channel, C::community);
    EXPECT_EQ(offer->release.latestVersion, "2.0");
    EXPECT_FALSE(offer->release.downloadURL.has_value());
    // Equal to the installed version, or against a version that cannot be read: no offer, but
    // the report still carries the version.
    EXPECT_FALSE(UpdateResolver::crowdUpdate(release("1.0"), app("1.0")));
    EXPECT_FALSE(UpdateResolver::crowdUpdate(release("2.0"), app("")));
    const auto crowdReport = UpdateResolver::crowdReport(release("1.0"));
    EXPECT_EQ(crowdReport, report(C::community, SourceReport::Outcome::Version{"1.0"}));
}

TEST(CrowdFallback, StandsInOnlyWhereNoSourceCoversTheApplication) {
    using O = SourceReport::Outcome;
    struct Row {
        std::string name;
        std::vector<SourceReport> reports;
        UpdateResolver::DeclineMap declines;
        std::vector<C> failed;
        bool mayStandIn;
        std::function<void(InstalledApp&)> change = {};
    };
    const std::vector<Row> rows = {
        {"every source had no entry", {report(C::sparkle, O::NoEntry{})}, {}, {}, true},
        {"turned off without a version", {report(C::github, O::TurnedOff{})}, {}, {}, true},
        {"turned off, declined as refused",
         {report(C::github, O::TurnedOff{})},
         {{C::github, DeclinedKind::refused}},
         {},
         false},
        {"a source reported a version", {report(C::sparkle, O::Version{"1.0"})}, {}, {}, false},
        {"that source had nothing to compare",
         {report(C::sparkle, O::Version{"1.0"})},
         {{C::sparkle, DeclinedKind::nothingToCompare}},
         {},
         true},
        {"a source failed", {report(C::github, O::Failed{"down"})}, {}, {C::github}, false},
        {"installed through Homebrew",
         {},
         {},
         {},
         false,
         [](InstalledApp& a) { a.homebrewToken = "editor"; }},
        {"an App Store copy", {}, {}, {}, false, [](InstalledApp& a) { a.hasMASReceipt = true; }},
        {"Microsoft Word",
         {},
         {},
         {},
         false,
         [](InstalledApp& a) { a.bundleID = "com.Microsoft.Word"; }},
    };
    const auto r = resolver();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = app("1.0");
        if (row.change) {
            row.change(a);
        }
        EXPECT_EQ(r.crowdMayStandIn(a, row.reports, row.declines, row.failed, {}, {}),
                  row.mayStandIn);
    }
    auto hidden = resolver();
    hidden.crowdVersionsShown = [] { return false; };
    EXPECT_FALSE(hidden.crowdMayBeAsked(app("1.0")));
}

TEST(CrowdFallback, TheCuratedCatalogueEntryWinsAndBlocksTheCrowd) {
    auto curated = std::make_shared<FakeCatalogue>(C::curated, ManagedSource::discontinued());
    auto vesk = std::make_shared<FakeCatalogue>(C::vesk, ManagedSource::discontinued());
    const auto r = resolver({curated, vesk});
    auto found = r.catalogueManagedSource(app("1.0"), {}, {});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, C::curated);
    EXPECT_EQ(vesk->asked, 0);
    EXPECT_FALSE(r.crowdMayStandIn(app("1.0"), {}, {}, {}, {}, {}));

    auto empty = std::make_shared<FakeCatalogue>(C::curated, std::nullopt);
    const auto second = resolver({empty, vesk});
    EXPECT_EQ(second.catalogueManagedSource(app("1.0"), {}, {})->first, C::vesk);
    EXPECT_TRUE(resolver({std::make_shared<FakeCatalogue>(C::curated, std::nullopt)})
                    .crowdMayStandIn(app("1.0"), {}, {}, {}, {}, {}));
}

TEST(OwnFeedDownloadLine, TellsTheOneLetteredFolderThatDiffers) {
    struct Row {
        std::string download, ownFeed;
        std::optional<OwnFeedDownloadLine::Lines> lines;
    };
    const std::vector<Row> rows = {
        {"https://dl.example.com/downloads/stable/5.2/a.zip",
         "https://DL.example.com/downloads/beta/5.3/a.zip",
         OwnFeedDownloadLine::Lines{"stable", "beta"}},
        {"https://dl.example.com/x/stable/5.2/a.zip", "https://dl.example.com/y/beta/5.3/a.zip",
         std::nullopt},  // two lettered folders differ
        {"https://dl.example.com/downloads/5.2/a.zip", "https://dl.example.com/downloads/5.3/a.zip",
         std::nullopt},  // only the version folder differs
        {"https://dl.example.com/stable/a.zip", "https://dl.example.com/beta/a.zip", std::nullopt},
        {"https://dl.example.com/stable/5.2/a.zip", "https://cdn.example.com/beta/5.3/a.zip",
         std::nullopt},
        {"https://dl.example.com/stable/5.2/a.zip", "https://dl.example.com/a/beta/5.3/a.zip",
         std::nullopt},
        {"https://dl.example.com/x/../stable/5.2/./a.zip", "https://dl.example.com/beta/5.3/a.zip",
         OwnFeedDownloadLine::Lines{"stable", "beta"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.download + " against " + row.ownFeed);
        EXPECT_EQ(
            OwnFeedDownloadLine::otherLine(*Url::parse(row.download), *Url::parse(row.ownFeed)),
            row.lines);
    }
}

TEST(UpdateResolver, DeclinesRateLimitsAndVerifiability) {
    UpdateResolver::DeclineMap declines;
    UpdateResolver::noteDecline(DeclinedKind::refused, C::github, declines);
    UpdateResolver::noteDecline(DeclinedKind::nothingToCompare, C::github, declines);
    UpdateResolver::noteDecline(DeclinedKind::nothingToCompare, C::sparkle, declines);
    UpdateResolver::noteDecline(DeclinedKind::refused, C::sparkle, declines);
    EXPECT_EQ(declines, (UpdateResolver::DeclineMap{{C::github, DeclinedKind::refused},
                                                    {C::sparkle, DeclinedKind::refused}}));

    EXPECT_TRUE(UpdateResolver::isRateLimit(HTTPError::rateLimited(std::nullopt)));
    EXPECT_TRUE(UpdateResolver::isRateLimit(GitHubSourceError(
        GitHubSourceErrorKind::rateLimited, "limited", 60, GitHubCredential::token)));
    EXPECT_FALSE(UpdateResolver::isRateLimit(HTTPError::status(429)));
    EXPECT_FALSE(UpdateResolver::isRateLimit(
        GitHubSourceError(GitHubSourceErrorKind::invalidResponse, "bad")));
    EXPECT_FALSE(UpdateResolver::isRateLimit(std::runtime_error("x")));

    RemoteRelease noDownload;
    noDownload.latestVersion = "2.0";
    auto r = resolver();
    r.installedSignature = [](const InstalledApp&, std::stop_token) {
        return SignatureState{SignatureState::Unsigned{}};
    };
    auto onlySigned = release("2.0");
    onlySigned.edSignature = "sig";  // but the app has no key
    AvailableUpdate update(app("1.0"), C::sparkle, onlySigned);
    r.markVerifiability(update, {});
    EXPECT_TRUE(update.unverifiable);
    for (auto untouched : {AvailableUpdate(app("1.0"), C::appStore, onlySigned),
                           AvailableUpdate(app("1.0"), C::sparkle, noDownload)}) {
        r.markVerifiability(untouched, {});
        EXPECT_FALSE(untouched.unverifiable);
    }
    r.installedSignature = [](const InstalledApp&, std::stop_token) {
        return SignatureState{SignatureState::Valid{"TEAM"}};
    };
    r.markVerifiability(update, {});
    EXPECT_FALSE(update.unverifiable);
}

TEST(UpdateResolver, HomebrewLookUps) {
    EXPECT_EQ(resolver().homebrewCask(app("1.0"), {}), std::nullopt);
    auto casks = std::make_shared<FakeCasks>();
    const auto r = resolver({casks});
    casks->match = []() -> CaskMatch { throw std::runtime_error("no index"); };
    EXPECT_EQ(r.homebrewCask(app("1.0"), {}), HomebrewCaskVerdict::refused("index-unavailable"));
    casks->match = [] { return CaskMatch{"editor", std::nullopt, std::nullopt}; };
    EXPECT_EQ(r.homebrewCask(app("1.0"), {}), HomebrewCaskVerdict::cask("editor"));
    casks->match = [] { return CaskMatch{}; };
    EXPECT_EQ(r.homebrewCask(app("1.0"), {}), HomebrewCaskVerdict::refused("no-candidate"));

    // An application no managed-updater entry answers gets no reports, Homebrew or not.
    casks->answer = [] { return release("2.0"); };
    EXPECT_TRUE(r.newestVersionReports(app("1.0"), {}, {}).empty());

    RemoteRelease noDownload;
    noDownload.latestVersion = "2.0";
    // The composition root names the fields it sets.
    UpdateResolver label{.architecture = "x86_64"};
    EXPECT_EQ(label.downloadLabel(noDownload), DownloadArchitecture::unlabelled);
    auto intel = release("2.0");
    intel.downloadURL = Url::parse("https://dl.example.com/editor-x86_64.zip");
    EXPECT_EQ(label.downloadLabel(intel), DownloadArchitecture::native);
}

}  // namespace
}  // namespace quellmark
