#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreSource.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using Gap = StoreLookupGap;

constexpr const char* kStoreAppID = "com.example.App";
constexpr std::int64_t kStoreTrackID = 77;
const std::chrono::seconds kStoreDay{86'400};

const testing::TestCertificateAuthority& storeHostsAuthority() {
    static const testing::TestCertificateAuthority authority(
        std::vector<std::string>{"itunes.apple.com", std::string(AppStoreSource::kStoreWebHost)});
    return authority;
}

json storeRecord(const char* kind, std::optional<std::string> version,
                 std::optional<std::int64_t> trackId = kStoreTrackID,
                 const char* bundleId = kStoreAppID) {
    json record{{"kind", kind}, {"bundleId", bundleId}};
    if (version) {
        record["version"] = *version;
    }
    if (trackId) {
        record["trackId"] = *trackId;
    }
    return record;
}

std::string storeLookupBody(std::vector<json> records) {
    return json{{"resultCount", records.size()}, {"results", records}}.dump();
}

/// A Mac page as the store serves it: one Mac entry with the newest version and its Mac row.
std::string storeMacPage(const std::string& version, const std::string& macRow,
                         std::vector<std::string> headings = {"Mac"}) {
    json rows = json::array();
    for (const auto& heading : headings) {
        rows.push_back({{"heading", heading},
                        {"text", heading == "Mac" ? macRow : "Requires iOS 16.0 or later."}});
    }
    const json entry{
        {"intent",
         {{"id", std::to_string(kStoreTrackID)}, {"platform", "mac"}, {"storefront", "us"}}},
        {"data",
         {{"appPlatforms", {"mac"}},
          {"lockup", {{"bundleId", kStoreAppID}}},
          {"externalVersionIdentifier", 873265432},
          {"shelfMapping",
           {{"mostRecentVersion",
             {{"seeAllAction",
               {{"pageData",
                 {{"shelves",
                   {{{"items",
                      {{{"primarySubtitle", version},
                        {"text", "Fixes."},
                        {"secondarySubtitle", "Tue Mar 04 2025 10:15:00 GMT+0000"}}}}}}}}}}}}},
            {"information", {{"items", {{{"items", rows}}}}}}}}}}};
    return "<html><head><script type=\"application/json\" id=\"serialized-server-data\">" +
           json{{"data", {entry}}}.dump() + "</script></head></html>";
}

const std::string kStoreMacPath = "/us/app/id" + std::to_string(kStoreTrackID);
const std::string kIntelOnlyRow = "Requires macOS 12.0 or later.";
const std::string kAppleChipRow =
    "Requires macOS 12.0 or later and a Mac with the Apple M1 chip or later.";

/// Answers the scripted bodies in turn; `std::nullopt` stands for a client with no body to give.
class ScriptedStoreClient final : public HTTPClient {
  public:
    explicit ScriptedStoreClient(std::vector<std::optional<std::string>> answers)
        : answers_(std::move(answers)) {}
    std::vector<Url> fetched;

  protected:
    std::optional<Bytes> performGet(const Url& url, std::stop_token,
                                    const RequestContext&) override {
        fetched.push_back(url);
        if (fetched.size() > answers_.size()) {
            throw std::runtime_error("unexpected request " + url.string());
        }
        const auto& answer = answers_[fetched.size() - 1];
        if (!answer) {
            return std::nullopt;
        }
        return Bytes(answer->begin(), answer->end());
    }

  private:
    std::vector<std::optional<std::string>> answers_;
};

class AppStoreSourceTest : public ::testing::Test {
  protected:
    AppStoreSourceTest() {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = storeHostsAuthority().caFile();
        configuration.connectTo.push_back(testing::connectToFor("itunes.apple.com", server));
        configuration.connectTo.push_back(
            testing::connectToFor(AppStoreSource::kStoreWebHost, server));
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = std::make_shared<HTTPSession>(configuration);
        // A failed request is not answered from an earlier body, so every failure shows.
        options.maximumStaleAge = std::chrono::seconds(-1);
        client = std::make_shared<CachingHTTPClient>(options);
        app.id = kStoreAppID;
        app.bundleID = kStoreAppID;
        app.path = Url::fileUrl("/Applications/App.app");
        app.shortVersion = "1.0";
    }

    AppStoreSource::LookupInputs inputs() const {
        AppStoreSource::LookupInputs in;
        in.lookupBase = *Url::parse(AppStoreSource::kLookupBase);
        in.key = kStoreAppID;
        in.region = "US";
        in.now = clock->now();
        in.hourStamp = AppStoreSource::hourStamp(in.now);
        in.client = client;
        in.bundleID = kStoreAppID;
        in.installedVersion = "1.0";
        in.runningOS = "14.5";
        in.runsOnIntel = true;
        return in;
    }

    AppStoreSource& source() {
        if (!source_) {
            AppStoreSource::Settings settings;
            settings.client = client;
            settings.region = "us";
            settings.runningOS = "14.5";
            settings.architecture = architecture;
            settings.lookupBase = *Url::parse(AppStoreSource::kLookupBase);
            settings.clock = clock;
            settings.readOffers = [this](std::stop_token) {
                std::lock_guard lock(agentLock);
                ++ledgerReads;
                if (whileReading) {
                    std::exchange(whileReading, nullptr)();
                }
                return agentLedger;
            };
            settings.listCheckedAt = [this] {
                std::lock_guard lock(agentLock);
                return agentCheckedAt;
            };
            settings.isWrapped = [this](const Url&) { return wrapped.load(); };
            source_ = std::make_unique<AppStoreSource>(std::move(settings));
        }
        return *source_;
    }

    std::optional<RemoteRelease> latest() { return source().latestRelease(app, {}, {}); }

    void agentLists(std::vector<AppStoreOfferLedger::WaitingUpdate> waiting,
                    std::optional<Date> checkedAt) {
        std::lock_guard lock(agentLock);
        agentLedger = AppStoreOfferLedger(waiting, checkedAt);
        agentCheckedAt = checkedAt;
    }

    std::string firstQuery() const {
        return "bundleId=" + std::string(kStoreAppID) +
               "&country=US&fresh=" + AppStoreSource::hourStamp(clock->now());
    }

    testing::TestHttpServer server{storeHostsAuthority()};
    testing::TempDir dir;
    std::shared_ptr<CachingHTTPClient> client;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    InstalledApp app;
    std::string architecture = "x86_64";
    std::atomic<bool> wrapped{false};
    std::mutex agentLock;
    std::optional<AppStoreOfferLedger> agentLedger;
    std::optional<Date> agentCheckedAt;
    int ledgerReads = 0;
    /// Runs once, inside the next ledger reading (under `agentLock`).
    std::function<void()> whileReading;

  private:
    std::unique_ptr<AppStoreSource> source_;
};

RemoteRelease storeAnswerRelease(const AppStoreSource::Answer& answer) {
    const auto* release = std::get_if<RemoteRelease>(&answer.value);
    if (release == nullptr) {
        ADD_FAILURE() << "no release, gap " << rawValue(std::get<StoreLookupGap>(answer.value));
        return {};
    }
    return *release;
}

TEST(AppStoreLookupRecordTest, HourStampAndResponseFields) {
    EXPECT_EQ(AppStoreSource::hourStamp(Date{std::chrono::seconds{1'704'067'200}}), "473352");
    EXPECT_EQ(AppStoreSource::hourStamp(Date{std::chrono::seconds{1'704'070'799}}), "473352");

    struct Case {
        json size;
        std::optional<std::int64_t> bytes;
    };
    for (const auto& [size, bytes] : std::vector<Case>{{"512", 512},
                                                       {900, 900},
                                                       {"-5", std::nullopt},
                                                       {"", std::nullopt},
                                                       {"lots", std::nullopt},
                                                       {true, std::nullopt}}) {
        json record = storeRecord("mac-software", "1.0");
        record["fileSizeBytes"] = size;
        const auto lookup = AppStoreSource::Lookup::decode(storeLookupBody({record}));
        ASSERT_EQ(lookup.results.size(), 1u) << size.dump();
        ASSERT_TRUE(lookup.results[0].fileSizeBytes) << size.dump();
        EXPECT_EQ(lookup.results[0].fileSizeBytes->value, bytes) << size.dump();
    }

    // Any other key of the wrong type makes the whole answer unreadable.
    json textTrack = storeRecord("mac-software", "1.0");
    textTrack["trackId"] = "77";
    EXPECT_THROW(AppStoreSource::Lookup::decode(storeLookupBody({textTrack})), JsonDecodeError);
    EXPECT_THROW(AppStoreSource::Lookup::decode(R"({"resultCount": 0})"), JsonDecodeError);
    EXPECT_THROW(AppStoreSource::Lookup::decode("<html>"), JsonDecodeError);
    EXPECT_EQ(AppStoreSource::Lookup::decode(R"({"results": [{"version": null}]})").results[0],
              AppStoreSource::Lookup::Result{});

    EXPECT_EQ(AppStoreLookupError::macPageUnreadable().what(),
              ReasonSentences::appStoreMacPageUnreadable());
    const auto page = AppStoreSource::macPage("GB", 42, "473352");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->canonical.string(), "https://apps.apple.com/gb/app/id42?platform=mac");
    EXPECT_EQ(page->request.string(),
              "https://apps.apple.com/gb/app/id42?platform=mac&fresh=473352");
}

TEST_F(AppStoreSourceTest, RetriesOnlyWhenNothingMatched) {
    // Records of another identifier first; the retry finds the Mac record.
    server.get("/lookup").handler(
        [](const testing::RecordedRequest& request, testing::HttpReply& reply) {
            const bool retry = request.query.find("retry=1") != std::string::npos;
            reply.body = storeLookupBody(
                {retry ? storeRecord("mac-software", "2.0", std::nullopt, "COM.EXAMPLE.app")
                       : storeRecord("mac-software", "9.0", 1, "com.example.Other")});
        });
    const auto release = storeAnswerRelease(AppStoreSource::lookUpAnswer(inputs(), {}));
    EXPECT_EQ(release.latestVersion, "2.0");
    const auto requests = server.requestsTo("GET", "/lookup");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, firstQuery());
    EXPECT_EQ(requests[1].query, firstQuery() + "&retry=1");

    // A match at once: no retry.
    server.get("/lookup").body(storeLookupBody({storeRecord("mac-software", "2.0", std::nullopt)}));
    EXPECT_EQ(storeAnswerRelease(AppStoreSource::lookUpAnswer(inputs(), {})).latestVersion, "2.0");
    EXPECT_EQ(server.requestsTo("GET", "/lookup").size(), 3u);

    // Nothing either time.
    server.get("/lookup").body(storeLookupBody({}));
    EXPECT_EQ(AppStoreSource::lookUpAnswer(inputs(), {}),
              AppStoreSource::Answer::nothing(Gap::noRecord));
    EXPECT_EQ(server.requestsTo("GET", "/lookup").size(), 5u);

    // No body at all: no retry.
    auto in = inputs();
    auto scripted = std::make_shared<ScriptedStoreClient>(
        std::vector<std::optional<std::string>>{std::nullopt});
    in.client = scripted;
    EXPECT_EQ(AppStoreSource::lookUpAnswer(in, {}), AppStoreSource::Answer::nothing(Gap::noRecord));
    EXPECT_EQ(scripted->fetched.size(), 1u);
}

TEST_F(AppStoreSourceTest, TheMacRecordWinsAndUnusableRecordsGiveNoMacRecord) {
    json mac = storeRecord("mac-software", "3.0", 6);
    mac["fileSizeBytes"] = "2048";
    mac["trackViewUrl"] = "https://apps.apple.com/us/app/app/id6";
    mac["currentVersionReleaseDate"] = "2024-03-01T10:00:00Z";
    mac["minimumOsVersion"] = "12.0";
    server.get("/lookup").body(storeLookupBody({storeRecord("software", "7.0", 5), mac}));
    auto in = inputs();
    in.isWrapped = true;
    in.runsOnIntel = false;
    const auto release = storeAnswerRelease(AppStoreSource::lookUpAnswer(in, {}));
    EXPECT_EQ(release.latestVersion, "3.0");
    EXPECT_EQ(release.storeID, 6);
    EXPECT_EQ(release.fileSizeBytes, 2048);
    EXPECT_EQ(release.minSystemVersion, "12.0");
    EXPECT_EQ(release.releaseNotesURL, Url::parse("https://apps.apple.com/us/app/app/id6"));
    EXPECT_EQ(release.storeReleasedAt, dates::parseIso8601("2024-03-01T10:00:00Z"));
    EXPECT_EQ(release.stability, ReleaseStability::stable);
    EXPECT_FALSE(release.storeRecordIsIOSApp);
    EXPECT_FALSE(release.storeOffer);

    const std::vector<std::pair<const char*, std::vector<json>>> unusable{
        {"empty Mac version", {storeRecord("mac-software", ""), storeRecord("software", "7.0")}},
        {"iPhone record without a store item", {storeRecord("software", "7.0", 0)}},
        {"neither kind", {storeRecord("tv-software", "7.0")}},
    };
    for (const auto& [name, records] : unusable) {
        server.get("/lookup").body(storeLookupBody(records));
        EXPECT_EQ(AppStoreSource::lookUpAnswer(in, {}),
                  AppStoreSource::Answer::nothing(Gap::noMacRecord))
            << name;
    }

    // A date without a time is no release date.
    mac["currentVersionReleaseDate"] = "2024-03-01";
    server.get("/lookup").body(storeLookupBody({mac}));
    EXPECT_FALSE(storeAnswerRelease(AppStoreSource::lookUpAnswer(in, {})).storeReleasedAt);
}

TEST_F(AppStoreSourceTest, TheMacPageIsReadOnlyWhenItCanSettleSomething) {
    const auto lookupOf = [&](json record) {
        server.get("/lookup").body(storeLookupBody({std::move(record)}));
    };
    auto& page = server.get(kStoreMacPath).body(storeMacPage("2.0", kAppleChipRow));

    // Intel, newer version: the page confirms it and says it needs an Apple chip.
    lookupOf(storeRecord("mac-software", "2.0"));
    auto release = storeAnswerRelease(AppStoreSource::lookUpAnswer(inputs(), {}));
    EXPECT_EQ(release.needsAppleSilicon, true);
    EXPECT_EQ(release.storeReleaseID, 873265432);
    ASSERT_EQ(server.requestsTo("GET", kStoreMacPath).size(), 1u);
    EXPECT_EQ(server.requestsTo("GET", kStoreMacPath)[0].query,
              "platform=mac&fresh=" + AppStoreSource::hourStamp(clock->now()));

    // The page shows another version: the release stays as the lookup gave it.
    page.body(storeMacPage("2.1", kAppleChipRow));
    release = storeAnswerRelease(AppStoreSource::lookUpAnswer(inputs(), {}));
    EXPECT_FALSE(release.needsAppleSilicon);
    EXPECT_FALSE(release.storeReleaseID);

    // A failing page leaves the release as built.
    page.status(500);
    EXPECT_EQ(storeAnswerRelease(AppStoreSource::lookUpAnswer(inputs(), {})).latestVersion, "2.0");
    EXPECT_EQ(page.callCount(), 3);

    // Apple silicon without a store release identifier: no page.
    auto arm = inputs();
    arm.runsOnIntel = false;
    EXPECT_FALSE(storeAnswerRelease(AppStoreSource::lookUpAnswer(arm, {})).needsAppleSilicon);
    // Not newer than the installed copy: no page either.
    auto same = inputs();
    same.installedVersion = "2.0";
    EXPECT_FALSE(storeAnswerRelease(AppStoreSource::lookUpAnswer(same, {})).needsAppleSilicon);
    EXPECT_EQ(page.callCount(), 3);

    // This Mac's macOS is too old: the page is read only for a store release identifier, and
    // then without the Apple-silicon test.
    page.status(200).body(storeMacPage("5.1", kAppleChipRow));
    json old = storeRecord("mac-software", "5.1");
    old["minimumOsVersion"] = "13.0";
    lookupOf(old);
    auto older = inputs();
    older.runningOS = "12.6";
    release = storeAnswerRelease(AppStoreSource::lookUpAnswer(older, {}));
    EXPECT_EQ(release.versionsNeedingNewerMacOS,
              (std::map<std::string, std::string>{{"5.1", "13.0"}}));
    EXPECT_EQ(page.callCount(), 3);
    older.hasStoreReleaseID = true;
    release = storeAnswerRelease(AppStoreSource::lookUpAnswer(older, {}));
    EXPECT_EQ(page.callCount(), 4);
    EXPECT_EQ(release.storeReleaseID, 873265432);
    EXPECT_FALSE(release.needsAppleSilicon);
}

TEST_F(AppStoreSourceTest, WrappedIPhoneRecordIsHeldAgainstTheLedgerAndThePage) {
    json phone = storeRecord("software", "7.0");
    phone["currentVersionReleaseDate"] = "2024-03-01T10:00:00Z";
    server.get("/lookup").body(storeLookupBody({phone}));
    auto in = inputs();
    in.isWrapped = true;

    // The agent offers it: no page.
    in.ledger = AppStoreOfferLedger(
        std::vector<AppStoreOfferLedger::WaitingUpdate>{{.bundleID = kStoreAppID}}, std::nullopt);
    auto release = storeAnswerRelease(AppStoreSource::lookUpAnswer(in, {}));
    EXPECT_EQ(release.storeOffer, StoreOfferVerdict::offeredHere);
    EXPECT_EQ(release.storeRecordIsIOSApp, true);
    EXPECT_FALSE(release.fileSizeBytes);

    // No ledger: unconfirmed, and a page that names the Mac changes nothing.
    auto& page = server.get(kStoreMacPath)
                     .body(storeMacPage("7.0", kIntelOnlyRow, {"iPhone", "iPad", "Mac"}));
    in.ledger.reset();
    release = storeAnswerRelease(AppStoreSource::lookUpAnswer(in, {}));
    EXPECT_EQ(release.storeOffer, StoreOfferVerdict::unconfirmed);
    EXPECT_FALSE(release.storePageNamesNoMac);

    // The agent checked recently and lists nothing; the page names only the iPhone and iPad.
    page.body(storeMacPage("7.0", kIntelOnlyRow, {"iPhone", "iPad"}));
    in.ledger = AppStoreOfferLedger(std::vector<AppStoreOfferLedger::WaitingUpdate>{},
                                    in.now - 2 * kStoreDay);
    release = storeAnswerRelease(AppStoreSource::lookUpAnswer(in, {}));
    EXPECT_EQ(release.storeOffer, StoreOfferVerdict::notOfferedHere);
    EXPECT_EQ(release.storePageNamesNoMac, true);
    EXPECT_EQ(page.callCount(), 2);
}

TEST_F(AppStoreSourceTest, AnIPhoneRecordOfAMacAppIsReadFromItsMacPage) {
    server.get("/lookup").body(storeLookupBody({storeRecord("software", "7.0")}));
    auto& page = server.get(kStoreMacPath).body(storeMacPage("7.1", kAppleChipRow));
    auto in = inputs();
    in.runningOS = "11.0";
    const auto release = storeAnswerRelease(AppStoreSource::lookUpAnswer(in, {}));
    EXPECT_EQ(release.latestVersion, "7.1");
    EXPECT_EQ(release.storeID, kStoreTrackID);
    EXPECT_EQ(release.releaseNotesURL,
              Url::parse("https://apps.apple.com/us/app/id77?platform=mac"));
    EXPECT_EQ(release.minSystemVersion, "12.0");
    EXPECT_EQ(release.versionsNeedingNewerMacOS,
              (std::map<std::string, std::string>{{"7.1", "12.0"}}));
    EXPECT_EQ(release.needsAppleSilicon, true);
    EXPECT_EQ(release.storeReleaseID, 873265432);
    EXPECT_EQ(release.releaseNotesText, "Fixes.");

    page.body("<html>no product here</html>");
    EXPECT_EQ(AppStoreSource::lookUpAnswer(in, {}),
              AppStoreSource::Answer::nothing(Gap::macPageUnreadable));
    page.status(503);
    EXPECT_THROW(AppStoreSource::lookUpAnswer(in, {}), HTTPError);
    server.get("/lookup").status(500);
    EXPECT_THROW(AppStoreSource::lookUpAnswer(in, {}), HTTPError);
    server.get("/lookup").status(200).body("{\"results\": 3}");
    EXPECT_THROW(AppStoreSource::lookUpAnswer(in, {}), JsonDecodeError);
}

TEST_F(AppStoreSourceTest, ACachedAnswerLastsAnHourLessASecond) {
    auto& lookup =
        server.get("/lookup").body(storeLookupBody({storeRecord("mac-software", "1.0", 0)}));
    ASSERT_EQ(latest()->latestVersion, "1.0");
    clock->advance(std::chrono::seconds(3'599));
    ASSERT_EQ(latest()->latestVersion, "1.0");
    EXPECT_EQ(lookup.callCount(), 1);
    clock->advance(std::chrono::seconds(1));
    ASSERT_EQ(latest()->latestVersion, "1.0");
    EXPECT_EQ(lookup.callCount(), 2);
    EXPECT_EQ(ledgerReads, 0) << "nothing newer: neither ledger refinement runs";
}

TEST_F(AppStoreSourceTest, ADoubtfulVerdictIsDroppedOnlyOnceTheLedgerChanged) {
    json record = storeRecord("mac-software", "2.0", std::nullopt);
    const Date released = clock->now() - 20 * kStoreDay;
    record["currentVersionReleaseDate"] = dates::formatIso8601(released);
    auto& lookup = server.get("/lookup").body(storeLookupBody({record}));
    agentLists({}, clock->now() - 3 * kStoreDay);

    auto release = latest();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->storeOffer, StoreOfferVerdict::notOfferedHere);
    EXPECT_EQ(ledgerReads, 1);

    // The agent has not asked the store again: the verdict stands, without a lookup.
    clock->advance(std::chrono::seconds(60));
    EXPECT_EQ(latest(), release);
    EXPECT_EQ(lookup.callCount(), 1);
    EXPECT_EQ(ledgerReads, 1);

    // It asked again: the ledger is read anew, the entry dropped and the store asked again.
    agentLists({{.bundleID = kStoreAppID, .macVersion = "2.0"}}, clock->now());
    release = latest();
    ASSERT_TRUE(release);
    EXPECT_EQ(lookup.callCount(), 2);
    EXPECT_EQ(ledgerReads, 2);
    EXPECT_FALSE(release->storeOffer) << "listed as waiting: no doubt left";

    // An answer without doubt is returned from the cache without a look at the ledger.
    EXPECT_EQ(latest(), release);
    EXPECT_EQ(ledgerReads, 2);
    EXPECT_EQ(lookup.callCount(), 2);
}

TEST_F(AppStoreSourceTest, TheLedgerIsReadAgainOnlyWhenTheAgentsCheckTimeMoved) {
    // The agent checks again while its ledger is being read: that reading keeps no check time,
    // so the next need of the ledger reads it again.
    json record = storeRecord("mac-software", "2.0", std::nullopt);
    record["currentVersionReleaseDate"] = dates::formatIso8601(clock->now() - 20 * kStoreDay);
    auto& lookup = server.get("/lookup").body(storeLookupBody({record}));
    agentLists({}, clock->now() - 3 * kStoreDay);
    whileReading = [this] { agentCheckedAt = clock->now() - kStoreDay; };
    const auto release = latest();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->storeOffer, StoreOfferVerdict::notOfferedHere);
    EXPECT_EQ(ledgerReads, 2);
    EXPECT_EQ(latest(), release);
    EXPECT_EQ(ledgerReads, 2);
    EXPECT_EQ(lookup.callCount(), 1);
}

TEST_F(AppStoreSourceTest, WithoutACheckTimeAFreshLedgerIsReused) {
    wrapped = true;
    server.get("/lookup").body(storeLookupBody({storeRecord("software", "7.0")}));
    auto& page = server.get(kStoreMacPath)
                     .body(storeMacPage("7.0", kIntelOnlyRow, {"iPhone", "iPad", "Mac"}));
    agentLists({}, std::nullopt);
    const auto release = latest();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->storeOffer, StoreOfferVerdict::unconfirmed);
    clock->advance(std::chrono::seconds(600));
    EXPECT_EQ(latest(), release);
    EXPECT_EQ(ledgerReads, 1);
    EXPECT_EQ(page.callCount(), 1);
    EXPECT_EQ(server.requestsTo("GET", "/lookup").size(), 1u);
}

TEST_F(AppStoreSourceTest, TheAgentsLedgerStandsInAndIsNeverCached) {
    server.get("/lookup").body(storeLookupBody({}));
    agentLists({{.bundleID = "COM.example.app",
                 .storeID = 9,
                 .macVersion = "3.2",
                 .macSizeBytes = 1'048'576,
                 .iOSVersion = "7.0",
                 .iOSSizeBytes = 5}},
               clock->now());
    auto release = latest();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->latestVersion, "3.2");
    EXPECT_EQ(release->fileSizeBytes, 1'048'576);
    EXPECT_EQ(release->storeID, 9);
    EXPECT_EQ(release->storeLookupGap, Gap::noRecord);
    EXPECT_FALSE(release->storeOffer);
    EXPECT_FALSE(release->needsAppleSilicon);
    latest();
    EXPECT_EQ(server.requestsTo("GET", "/lookup").size(), 4u) << "a fallback is never cached";

    wrapped = true;
    release = latest();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->latestVersion, "7.0");
    EXPECT_EQ(release->storeRecordIsIOSApp, true);
    EXPECT_EQ(release->storeOffer, StoreOfferVerdict::offeredHere);
    wrapped = false;

    // The lookup fails: the agent's update carries the gap; without one the error passes on.
    server.get("/lookup").status(500);
    EXPECT_EQ(latest()->storeLookupGap, Gap::lookupFailed);
    clock->advance(std::chrono::seconds(1));
    agentLists({}, clock->now());
    EXPECT_THROW(latest(), HTTPError);

    // Records but no Mac record: no release; an unreadable Mac page is an error.
    server.get("/lookup").status(200).body(storeLookupBody({storeRecord("software", "7.0", 0)}));
    EXPECT_EQ(latest(), std::nullopt);
    server.get("/lookup").body(storeLookupBody({storeRecord("software", "7.0")}));
    server.get(kStoreMacPath).body("<html></html>");
    EXPECT_THROW(latest(), AppStoreLookupError);
}

TEST_F(AppStoreSourceTest, TheLedgerRefinesANewerMacRelease) {
    // No store item: the Mac page cannot be asked, so only the ledger can tell.
    server.get("/lookup").body(storeLookupBody({storeRecord("mac-software", "2.0", std::nullopt)}));
    agentLists({{.bundleID = kStoreAppID, .macVersion = "2.0", .macRunsOnIntel = false}},
               clock->now());
    EXPECT_EQ(latest()->needsAppleSilicon, true);
}

TEST_F(AppStoreSourceTest, AppleSiliconBuildsNeverAskTheLedgerAboutIntel) {
    architecture = "arm64";
    server.get("/lookup").body(storeLookupBody({storeRecord("mac-software", "2.0", std::nullopt)}));
    agentLists({{.bundleID = kStoreAppID, .macVersion = "2.0", .macRunsOnIntel = false}},
               clock->now());
    const auto release = latest();
    ASSERT_TRUE(release);
    EXPECT_FALSE(release->needsAppleSilicon);
    EXPECT_FALSE(release->storeOffer) << "offered here";
}

TEST_F(AppStoreSourceTest, CallersAskingAtOnceShareOneLookup) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto& lookup = server.get("/lookup").handler(
        [released](const testing::RecordedRequest&, testing::HttpReply& reply) {
            released.wait();
            reply.body = storeLookupBody({storeRecord("mac-software", "1.0", 0)});
        });
    source();
    auto first = std::async(std::launch::async, [&] { return latest(); });
    ASSERT_TRUE(server.waitForRequest("GET", "/lookup"));
    auto second = std::async(std::launch::async, [&] { return latest(); });
    release.set_value();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(lookup.callCount(), 1);
}

}  // namespace
}  // namespace quellmark
