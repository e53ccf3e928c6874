#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "tests/QuellmarkCore/scanning/resolver/ResolverFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace quellmark {
namespace {

using C = UpdateChannel;
using O = SourceReport::Outcome;
using testing::answering;
using testing::ScriptedSource;
using testing::silent;
using testing::throwing;

InstalledApp passApp(std::string shortVersion, std::string bundleID = "com.example.editor") {
    InstalledApp a;
    a.id = a.bundleID = std::move(bundleID);
    a.name = "Editor";
    a.path = *Url::parse("file:///Applications/Editor.app/");
    a.shortVersion = std::move(shortVersion);
    return a;
}

RemoteRelease passRelease(std::string version) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    r.downloadURL = Url::parse("https://dl.example.com/editor-" + r.latestVersion + ".zip");
    r.sha256 = "0123abcd";
    return r;
}

UpdateResolver resolverOf(std::vector<std::shared_ptr<UpdateSource>> sources) {
    UpdateResolver r;
    r.sources = std::move(sources);
    r.architecture = "arm64";
    r.homebrewForAppsItDidNotInstall = [] { return true; };
    return r;
}

std::vector<C> reportChannels(const std::vector<SourceReport>& reports) {
    std::vector<C> channels;
    for (const auto& report : reports) {
        channels.push_back(report.channel);
    }
    return channels;
}

const AvailableUpdate* offered(const AppStatus& status) {
    const auto* available = std::get_if<AppStatus::UpdateAvailable>(&status.value());
    return available ? &available->update : nullptr;
}

/// Answers only once `gate` opened, recording `provenance` first.
std::shared_ptr<ScriptedSource> answeringAfter(C channel, RemoteRelease answer, std::latch& gate,
                                               std::optional<std::string> provenance = {}) {
    return std::make_shared<ScriptedSource>(
        channel, [answer, &gate, provenance, channel](const InstalledApp&, std::stop_token,
                                                      const SourceContext& context) {
            gate.wait();
            if (provenance) {
                SourceProvenance::record(context, channel, *provenance);
            }
            return std::optional<RemoteRelease>(answer);
        });
}

TEST(ResolvingPass, KeepsAnswersInSourceOrderWhateverOrderTheyFinishIn) {
    // The first source answers last: it waits until the last one has answered.
    std::latch lastAnswered(1);
    auto last = std::make_shared<ScriptedSource>(
        C::github, [&](const InstalledApp&, std::stop_token, const SourceContext& context) {
            SourceProvenance::record(context, C::github, "releases page");
            lastAnswered.count_down();
            return std::optional<RemoteRelease>(passRelease("1.9"));
        });
    auto first = answeringAfter(C::sparkle, passRelease("2.0"), lastAnswered);
    auto curated = answeringAfter(C::curated, passRelease("2.0"), lastAnswered, "catalogue rule");
    auto declining = throwing(
        C::electron,
        SourceDeclined("no feed for this copy", SourceDeclinedKind::nothingToCompare, false));
    const auto r = resolverOf({first, curated, declining, last});

    const auto result = r.resolveWithDiagnostics(passApp("1.0"), {});

    EXPECT_EQ(reportChannels(result.sourceReports),
              (std::vector{C::sparkle, C::curated, C::electron, C::github}));
    EXPECT_EQ(result.sourceReports[0].outcome, O(O::Version{"2.0"}));
    EXPECT_FALSE(result.sourceReports[0].provenance);  // the own feed reported none
    EXPECT_EQ(result.sourceReports[1].provenance, "catalogue rule");
    EXPECT_EQ(result.sourceReports[2].outcome, O(O::Failed{"no feed for this copy"}));
    EXPECT_EQ(result.sourceReports[3].provenance, "releases page");
    EXPECT_TRUE(result.failedSources.empty());  // a decline is not a failure
    ASSERT_TRUE(offered(result.status));
    EXPECT_EQ(offered(result.status)->channel, C::sparkle);
    EXPECT_EQ(offered(result.status)->release.latestVersion, "2.0");
    EXPECT_FALSE(result.vendorPage);
}

TEST(ResolvingPass, ListsFailedSourcesAndNamesFailedChannelsWhenNothingAnswered) {
    struct Row {
        std::string name;
        std::vector<std::shared_ptr<UpdateSource>> sources;
        std::vector<std::string> failedSources;
        std::string reason;
    };
    const auto down = std::runtime_error("connection reset");
    const std::vector<Row> rows = {
        {"GitHub and the Vesk catalogue fail",
         {silent(C::sparkle), throwing(C::vesk, down), throwing(C::github, down)},
         {"github", "vesk"},
         "Could not check GitHub Releases"},
        {"two channels fail",
         {throwing(C::electron, down), silent(C::homebrew), throwing(C::github, down)},
         {"electron", "github"},
         "Could not check Electron feed or GitHub Releases"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = resolverOf(row.sources);
        auto pages =
            std::make_shared<testing::FixedVendorPage>(Url::parse("https://example.com/dl"));
        r.vendorPages = {pages};
        const auto result = r.resolveWithDiagnostics(passApp("1.0"), {});
        EXPECT_EQ(result.failedSources, row.failedSources);
        EXPECT_EQ(result.status, AppStatus(AppStatus::CheckFailed{passApp("1.0"), row.reason}));
        EXPECT_EQ(result.vendorPage, Url::parse("https://example.com/dl"));
    }
}

TEST(ResolvingPass, NothingAnsweredNothingFailedIsUncoveredWithTheVendorPage) {
    auto r = resolverOf({silent(C::sparkle), silent(C::github)});
    r.vendorPages = {std::make_shared<testing::FixedVendorPage>(std::nullopt),
                     std::make_shared<testing::FixedVendorPage>(Url::parse("https://example.com"))};
    const auto result = r.resolveWithDiagnostics(passApp("1.0"), {});
    EXPECT_EQ(result.status, AppStatus(AppStatus::Uncovered{passApp("1.0")}));
    EXPECT_EQ(result.vendorPage, Url::parse("https://example.com"));
    EXPECT_TRUE(result.failedSources.empty());
}

TEST(ResolvingPass, TheCrowdStandsInWhenNoSourceCoversTheApplication) {
    auto crowd = silent(C::community);
    auto r = resolverOf({silent(C::sparkle)});
    r.crowdVersionsShown = [] { return true; };
    struct Row {
        std::string name;
        std::shared_ptr<UpdateSource> vesk;
        AppStatus status;
        std::vector<C> reports;
        std::vector<std::string> failed;
    };
    const auto a = passApp("3.0");
    const std::vector<Row> rows = {
        {"older crowd version",
         answering(C::community, passRelease("2.0")),
         AppStatus::UpToDate{a, C::community},
         {C::sparkle, C::community},
         {}},
        {"no crowd entry",
         silent(C::community),
         AppStatus::Uncovered{a},
         {C::sparkle, C::community},
         {}},
        {"crowd fails",
         throwing(C::community, std::runtime_error("down")),
         AppStatus::Uncovered{a},
         {C::sparkle, C::community},
         {"community"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        r.vesk = row.vesk;
        const auto result = r.resolveWithDiagnostics(a, {});
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(reportChannels(result.sourceReports), row.reports);
        EXPECT_EQ(result.failedSources, row.failed);
    }
    // A newer crowd version is shown as an update that is never installed from.
    r.vesk = answering(C::community, passRelease("4.0"));
    const auto result = r.resolveWithDiagnostics(a, {});
    ASSERT_TRUE(offered(result.status));
    EXPECT_EQ(offered(result.status)->channel, C::community);
    EXPECT_FALSE(offered(result.status)->canInstall());
}

TEST(ResolvingPass, ASelfUpdatingInstallersVersionShowsNoOlderCrowdVersion) {
    auto own = passRelease("1.0");
    own.isSelfUpdating = true;
    own.versionIsTheInstallers = true;
    auto r = resolverOf({answering(C::sparkle, own)});
    r.crowdVersionsShown = [] { return true; };
    r.vesk = answering(C::community, passRelease("2.0"));
    const auto a = passApp("3.0");

    const auto result = r.resolveWithDiagnostics(a, {});

    EXPECT_EQ(result.status, AppStatus(AppStatus::SelfUpdating{a, std::nullopt, C::sparkle}));
    EXPECT_EQ(reportChannels(result.sourceReports), std::vector{C::sparkle});
    EXPECT_TRUE(std::holds_alternative<O::Withheld>(result.sourceReports[0].outcome.value));
}

TEST(ResolvingPass, HomebrewAnswersForCopiesItDidNotInstallOnlyWhenAllowed) {
    auto cask = passRelease("2.0");
    cask.homebrewCaskToken = "editor";
    auto casks = answering(C::homebrew, cask);
    auto failingCasks = throwing(C::homebrew, std::runtime_error("index down"));
    auto r = resolverOf({silent(C::sparkle), casks});
    r.homebrewForAppsItDidNotInstall = [] { return false; };

    auto result = r.resolveWithDiagnostics(passApp("1.0"), {});
    EXPECT_EQ(result.sourceReports[1].outcome, O(O::TurnedOff{"2.0"}));
    EXPECT_FALSE(offered(result.status));

    r.sources = {silent(C::sparkle), failingCasks};
    result = r.resolveWithDiagnostics(passApp("1.0"), {});
    EXPECT_EQ(result.sourceReports[1].outcome, O(O::TurnedOff{}));
    EXPECT_TRUE(result.failedSources.empty());

    // The installer's own version is used like any other answer.
    cask.versionIsTheInstallers = true;
    r.sources = {silent(C::sparkle), answering(C::homebrew, cask)};
    result = r.resolveWithDiagnostics(passApp("1.0"), {});
    EXPECT_FALSE(std::holds_alternative<O::TurnedOff>(result.sourceReports[1].outcome.value));
}

class MatchingCasks : public ScriptedSource, public HomebrewCaskMatching {
  public:
    explicit MatchingCasks(RemoteRelease answer)
        : ScriptedSource(C::homebrew,
                         [answer](const InstalledApp&, std::stop_token, const SourceContext&) {
                             return std::optional<RemoteRelease>(answer);
                         }) {}
    CaskMatch identityMatch(const InstalledApp&, std::stop_token) override {
        ++matched;
        CaskMatch match;
        match.token = "editor";
        return match;
    }
    std::atomic<int> matched = 0;
};

TEST(ResolvingPass, AttachesTheCaskVerdictOnlyToAnUpdateOfAHomebrewCopy) {
    auto brewed = passApp("1.0");
    brewed.homebrewToken = "editor";
    brewed.homebrewVersion = "1.0";
    auto cask = passRelease("2.0");
    cask.homebrewCaskToken = "editor";
    auto casks = std::make_shared<MatchingCasks>(cask);
    const auto r = resolverOf({casks});

    auto status = r.resolve(brewed, {});
    ASSERT_TRUE(offered(status));
    EXPECT_EQ(offered(status)->homebrewCask, HomebrewCaskVerdict::cask("editor"));

    brewed.shortVersion = "2.0";
    brewed.homebrewVersion = "2.0";
    status = r.resolve(brewed, {});
    EXPECT_FALSE(offered(status));
    EXPECT_EQ(casks->matched, 1);
}

TEST(ResolvingPass, RoutesApplicationsThatBelongElsewhereBeforeAskingAnySource) {
    const std::string storeManaged =
        unicode::uppercased(*SupportedAppCatalog::appStoreManagedBundleIDs().begin());
    struct Row {
        std::string name;
        std::function<void(InstalledApp&)> change;
        std::function<bool(const AppStatus&)> expected;
        bool storeAsked = false;
        bool microsoftAsked = false;
    };
    const auto managedBy = [](ManagedSource source) {
        return [source](const AppStatus& status) {
            const auto* managed = std::get_if<AppStatus::Managed>(&status.value());
            return managed && managed->by == source;
        };
    };
    const std::vector<Row> rows = {
        {"company-internal before everything",
         [](InstalledApp& a) {
             a.isCompanyInternal = a.isDevelopmentBuild = a.isTestFlightBuild = true;
         },
         managedBy(ManagedSource::companyInternal())},
        {"development build",
         [](InstalledApp& a) { a.isDevelopmentBuild = a.hasMASReceipt = true; },
         managedBy(ManagedSource::developmentBuild())},
        {"TestFlight with a store receipt",
         [](InstalledApp& a) { a.isTestFlightBuild = a.hasMASReceipt = true; },
         managedBy(ManagedSource::vendor(ManagedUpdaterCatalog::testFlight()))},
        {"store receipt", [](InstalledApp& a) { a.hasMASReceipt = a.isSetappManaged = true; },
         managedBy(ManagedSource::appStore()), true},
        {"store-managed identifier in any case",
         [&](InstalledApp& a) { a.bundleID = storeManaged; }, managedBy(ManagedSource::appStore()),
         true},
        {"Setapp", [](InstalledApp& a) { a.isSetappManaged = true; },
         managedBy(ManagedSource::setapp())},
        {"an IDE under JetBrains Toolbox",
         [](InstalledApp& a) {
             a.bundleID = "com.jetbrains.intellij";
             a.path = Url::fileUrl("/Users/me/Applications/JetBrains Toolbox/IntelliJ IDEA.app");
         },
         [](const AppStatus& status) {
             const auto* managed = std::get_if<AppStatus::Managed>(&status.value());
             return managed && std::holds_alternative<ManagedSource::Vendor>(managed->by.value());
         }},
        {"Microsoft AutoUpdate", [](InstalledApp& a) { a.bundleID = "com.microsoft.wordlike"; },
         [](const AppStatus& status) {
             return std::holds_alternative<AppStatus::UpToDate>(status.value());
         },
         false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto general = answering(C::github, passRelease("9.0"));
        auto microsoft = silent(C::microsoftAutoUpdate);
        auto store = silent(C::appStore);
        auto r = resolverOf({general, microsoft});
        r.store = store;
        r.microsoftManaged = [](const InstalledApp& a) {
            return a.bundleID == "com.microsoft.wordlike";
        };
        auto a = passApp("1.0");
        row.change(a);
        const auto status = r.resolve(a, {});
        EXPECT_TRUE(row.expected(status));
        EXPECT_EQ(general->asked, 0);
        EXPECT_EQ(store->asked, row.storeAsked ? 1 : 0);
        EXPECT_EQ(microsoft->asked, row.microsoftAsked ? 1 : 0);
    }
}

TEST(ResolvingPass, NamesTheAbsentSourcesAndReadersOnceInTheLog) {
    std::vector<std::string> lines;
    Log::setSink([&lines](const std::string&, LogLevel, const std::string& message) {
        if (message.find("not available yet") != std::string::npos) {
            lines.push_back(message);
        }
    });
    struct Restore {
        ~Restore() { Log::setSink({}); }
    } restore;
    auto general = answering(C::github, passRelease("9.0"));
    auto r = resolverOf(ResolverSources::ordered(
        silent(C::manual), silent(C::sparkle), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        silent(C::curated), nullptr, nullptr, silent(C::homebrew), general));
    r.resolveWithDiagnostics(passApp("1.0"), {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "resolving com.example.editor without devMate, microsoft, install4j, tauri, vscode, "
              "keystone, veskCatalog, electron, store, vendorPages, microsoftManaged, "
              "microsoftApplicationID, microsoftOffered, microsoftChannel, installedSignature, "
              "installedCopyRuns, homebrewAppsOnlyThroughHomebrew, vesk, crowdVersionsShown, "
              "servedFileNames, appleSiliconFloors, stagedRolloutSightings (not available yet)");

    // Each pass says it again.
    r.resolveWithDiagnostics(passApp("1.0"), {});
    EXPECT_EQ(lines.size(), 2u);
}

TEST(ResolvingPass, ProbeSeesOnlyItsOwnSourcesRateLimits) {
    // Both probes run at once: each app's source waits until the other app's source started.
    std::latch bothAsking(2);
    auto github =
        std::make_shared<ScriptedSource>(C::github,
                                         [&](const InstalledApp& a, std::stop_token,
                                             const SourceContext&) -> std::optional<RemoteRelease> {
                                             bothAsking.arrive_and_wait();
                                             if (a.bundleID == "com.example.limited") {
                                                 throw HTTPError::rateLimited(60);
                                             }
                                             throw HTTPError::status(500);
                                         });
    const auto r = resolverOf({answering(C::sparkle, passRelease("1.0")), github});

    auto limited = std::async(std::launch::async,
                              [&] { return r.probe(passApp("1.0", "com.example.limited"), {}); });
    auto other = std::async(std::launch::async,
                            [&] { return r.probe(passApp("1.0", "com.example.other"), {}); });
    const auto limitedResult = limited.get();
    const auto otherResult = other.get();
    EXPECT_TRUE(limitedResult.rateLimited);
    EXPECT_FALSE(otherResult.rateLimited);
    // The status is what resolve gives: the own feed answered, so the copy is up to date.
    EXPECT_EQ(limitedResult.status,
              AppStatus(AppStatus::UpToDate{passApp("1.0", "com.example.limited"), C::sparkle}));
}

TEST(ResolvingPass, ASourceThatNeverAnswersBecomesAFailedReport) {
    // This source ignores its stop token too: only the resolver's limit can end the wait.
    auto release = std::make_shared<std::latch>(1);
    auto hanging = std::make_shared<ScriptedSource>(
        C::github, [release](const InstalledApp&, std::stop_token, const SourceContext&) {
            release->wait();
            return std::optional<RemoteRelease>();
        });
    std::latch answered(1);
    auto fast = std::make_shared<ScriptedSource>(
        C::sparkle, [&](const InstalledApp&, std::stop_token, const SourceContext&) {
            answered.count_down();
            return std::optional<RemoteRelease>(::quellmark::passRelease("2.0"));
        });
    auto clock = std::make_shared<ManualClock>();
    auto r = resolverOf({hanging, fast});
    r.clock = clock;

    auto pass = std::async(std::launch::async,
                           [&] { return r.resolveWithDiagnostics(passApp("1.0"), {}); });
    // Time runs out only after the answering source has answered, and then a second at a time,
    // so that its task has long finished when the shared deadline passes.
    answered.wait();
    while (pass.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        clock->advance(std::chrono::seconds(1));
    }
    const auto result = pass.get();
    release->count_down();

    EXPECT_EQ(result.sourceReports[0].outcome,
              O(O::Failed{ReasonSentences::urlErrorDescription(URLErrorKind::timedOut)}));
    EXPECT_EQ(result.failedSources, std::vector<std::string>{"github"});
    ASSERT_TRUE(offered(result.status));
    EXPECT_EQ(offered(result.status)->release.latestVersion, "2.0");
}

TEST(ResolvingPass, TheCallersCancellationStopsTheSources) {
    std::latch entered(1);
    std::atomic<bool> sawStop = false;
    auto waiting =
        std::make_shared<ScriptedSource>(C::github,
                                         [&](const InstalledApp&, std::stop_token stop,
                                             const SourceContext&) -> std::optional<RemoteRelease> {
                                             entered.count_down();
                                             std::mutex mutex;
                                             std::condition_variable_any stopped;
                                             std::unique_lock lock(mutex);
                                             stopped.wait(lock, stop, [] { return false; });
                                             sawStop = stop.stop_requested();
                                             throw CancelledError();
                                         });
    const auto r = resolverOf({silent(C::sparkle), waiting});
    std::stop_source caller;
    auto pass = std::async(std::launch::async, [&] {
        return r.resolveWithDiagnostics(passApp("1.0"), caller.get_token());
    });
    entered.wait();
    caller.request_stop();
    EXPECT_THROW(pass.get(), CancelledError);
    EXPECT_TRUE(sawStop);
}

TEST(ReleaseHistory, FirstNonEmptyHistoryInSourceOrder) {
    auto failing = std::make_shared<ScriptedSource>(
        C::sparkle, nullptr,
        []() -> std::vector<RemoteRelease> { throw std::runtime_error("feed unreadable"); });
    auto empty = std::make_shared<ScriptedSource>(C::electron, nullptr);
    auto casks = std::make_shared<ScriptedSource>(C::homebrew, nullptr,
                                                  [] { return std::vector{passRelease("1.5")}; });
    auto github = std::make_shared<ScriptedSource>(C::github, nullptr, [] {
        return std::vector{passRelease("1.9"), passRelease("1.8")};
    });
    auto r = resolverOf({failing, empty, casks, github});
    r.homebrewForAppsItDidNotInstall = [] { return false; };

    const auto history = r.releaseHistory(passApp("1.0"), {});
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].latestVersion, "1.9");
    EXPECT_EQ(casks->historyAsked, 0);  // Homebrew did not install it and may not answer

    auto dev = passApp("1.0");
    dev.isDevelopmentBuild = true;
    EXPECT_TRUE(r.releaseHistory(dev, {}).empty());
    auto internal = passApp("1.0");
    internal.isCompanyInternal = true;
    EXPECT_TRUE(r.releaseHistory(internal, {}).empty());
    EXPECT_EQ(github->historyAsked, 1);
}

}  // namespace
}  // namespace quellmark
