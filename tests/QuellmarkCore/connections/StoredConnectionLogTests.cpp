// The connection log: periods and checks, publishing and its files, attaching, the live throttle
// and per-hop noting of real transfers.
#include "QuellmarkCore/connections/StoredConnectionLog.hpp"

#include "QuellmarkCore/networking/ConnectionWatch.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <string>
#include <vector>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using std::chrono::duration;
using testing::TempDir;
using testing::TestCertificateAuthority;
using testing::TestHttpServer;

std::vector<std::string> serverHosts(const std::optional<ConnectionSummary>& summary) {
    std::vector<std::string> hosts;
    if (summary) {
        for (const auto& server : summary->servers) {
            hosts.push_back(server.host);
        }
    }
    return hosts;
}

struct ConnectionLogFixture : ::testing::Test {
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::atomic<int> changes{0};
    std::atomic<int> progress{0};

    std::shared_ptr<StoredConnectionLog> makeLog(double coalesce = 0, double liveInterval = 0) {
        auto log = StoredConnectionLog::make(
            [](std::string_view address) -> std::optional<std::string> {
                return address == "192.0.2.1" ? std::optional<std::string>("DE") : std::nullopt;
            },
            clock, duration<double>(coalesce), duration<double>(liveInterval));
        keep_.push_back(log->didChange().connect([this] { ++changes; }));
        keep_.push_back(log->progressDidChange().connect([this] { ++progress; }));
        return log;
    }
    fs::path store() const { return dir / "connections.json"; }
    fs::path tallyFile() const { return dir / "connections-all-time.json"; }

    static void noteHost(StoredConnectionLog& log, std::string_view host,
                         std::optional<std::string> app = std::nullopt) {
        log.note(host, ConnectionPurpose::ownFeed, "192.0.2.1", false, app);
    }

  private:
    std::vector<Connection> keep_;
};

TEST_F(ConnectionLogFixture, ConnectionsBeforeTheFirstCheckBelongToItAndLaterChecksStartAfresh) {
    auto log = makeLog();
    log->attach(store());
    noteHost(*log, "early.example");
    EXPECT_FALSE(fs::exists(store()));  // nothing is published before a check finished
    log->beginCheck();
    noteHost(*log, "during.example");
    EXPECT_EQ(serverHosts(log->inProgress()),
              (std::vector<std::string>{"during.example", "early.example"}));
    const auto first = log->finish({});
    EXPECT_EQ(serverHosts(first), (std::vector<std::string>{"during.example", "early.example"}));
    EXPECT_FALSE(log->inProgress());
    EXPECT_EQ(log->lastFinished(), (StoredConnectionLog::FinishedCheck{1, 2}));
    EXPECT_EQ(ConnectionSummary::fromJson(readFile(store())), first);

    // A late download joins the finished check's summary with its date.
    noteHost(*log, "download.example", "com.a");
    EXPECT_EQ(serverHosts(log->latest()),
              (std::vector<std::string>{"download.example", "during.example", "early.example"}));
    EXPECT_EQ(log->latest()->checkedAt, first->checkedAt);

    // A later check that reached nothing publishes nothing and keeps the files.
    const auto before = readFile(store());
    const int changesBefore = changes;
    log->beginCheck();
    EXPECT_FALSE(log->finish({}));
    EXPECT_EQ(log->lastFinished(), (StoredConnectionLog::FinishedCheck{2, 0}));
    EXPECT_EQ(readFile(store()), before);
    EXPECT_EQ(changes, changesBefore);
    EXPECT_EQ(log->allTime()->servers.size(), 3U);
    EXPECT_EQ(ConnectionTally::fromJson(readFile(tallyFile())), log->allTime());
}

TEST_F(ConnectionLogFixture, AnUnchangedPublishWritesNothingAndAppsAloneOnlyAnnounce) {
    auto log = makeLog();
    log->attach(store());
    log->beginCheck();
    noteHost(*log, "a.example", "com.a");
    ASSERT_TRUE(log->finish({}));
    const int changesAfterFinish = changes;
    fs::remove(store());
    fs::remove(tallyFile());

    noteHost(*log, "a.example", "com.a");  // the same server, purpose, country and app
    EXPECT_FALSE(fs::exists(store()));
    EXPECT_FALSE(fs::exists(tallyFile()));
    EXPECT_EQ(changes, changesAfterFinish);

    noteHost(*log, "a.example", "com.b");  // only the server's applications change...
    // ...which changes the summary's count of apps, so it is written.
    EXPECT_TRUE(fs::exists(store()));

    // Applications credited only through the index: the summary count stays, the detail changes.
    log->beginCheck();
    log->note("index.example", ConnectionPurpose::homebrew, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(log->finish({{ConnectionPurpose::homebrew, {"com.x"}}}));
    EXPECT_EQ(log->latestDetail()->appsFor("index.example"), (std::set<std::string>{"com.x"}));
}

TEST_F(ConnectionLogFixture, TheAnswerIndexTakesSharedChannelsThatAnswered) {
    using Outcome = SourceReport::Outcome;
    auto report = [](UpdateChannel channel, Outcome outcome) {
        SourceReport r;
        r.channel = channel;
        r.outcome = std::move(outcome);
        return r;
    };
    const ConnectionLog::CheckAnswers answers = {
        {"com.brew", {report(UpdateChannel::homebrew, Outcome::Version{"2"})}},
        {"com.failed", {report(UpdateChannel::homebrew, Outcome::Failed{"x"})}},
        {"com.withheld", {report(UpdateChannel::curated, Outcome::Withheld{"3", "why"})}},
        {"com.off", {report(UpdateChannel::curated, Outcome::TurnedOff{std::nullopt})}},
        {"com.offWithVersion", {report(UpdateChannel::curated, Outcome::TurnedOff{"1"})}},
        {"com.sparkle", {report(UpdateChannel::sparkle, Outcome::Version{"1"})}},
        {"com.none", {}},
    };
    const auto index = StoredConnectionLog::indexAnswers(answers);
    EXPECT_EQ(index.at(ConnectionPurpose::homebrew), (std::set<std::string>{"com.brew"}));
    EXPECT_EQ(index.at(ConnectionPurpose::catalogue),
              (std::set<std::string>{"com.offWithVersion", "com.withheld"}));
    EXPECT_EQ(index.size(), 2U);
}

TEST_F(ConnectionLogFixture, AttachingMovesABrokenTallyAsideAndMergesWhatCameBefore) {
    writeFileAtomically(store(), "{not a summary");
    writeFileAtomically(tallyFile(), R"({"servers":"broken"})");
    auto log = makeLog();
    log->attach(store());
    EXPECT_FALSE(log->latest());
    EXPECT_FALSE(log->allTime());
    EXPECT_TRUE(fs::exists(dir / "connections-all-time.json.broken"));
    EXPECT_FALSE(fs::exists(tallyFile()));
    EXPECT_EQ(readFile(store()), "{not a summary");  // left until the next publish

    // A check finished before attaching keeps its summary; the file's history is not lost.
    writeFileAtomically(tallyFile(), R"({"servers":["old.example"],"countries":["JP"]})");
    auto early = makeLog();
    early->beginCheck();
    noteHost(*early, "new.example");
    ASSERT_TRUE(early->finish({}));
    early->attach(store());
    EXPECT_EQ(serverHosts(early->latest()), (std::vector<std::string>{"new.example"}));
    const ConnectionTally merged{{"new.example", "old.example"}, {"DE", "JP"}};
    EXPECT_EQ(early->allTime(), merged);
    EXPECT_EQ(ConnectionTally::fromJson(readFile(tallyFile())), merged);
}

TEST_F(ConnectionLogFixture, LateChangesAreFoldedIntoOnePublishAfterTheCoalescingDelay) {
    auto log = makeLog(/*coalesce=*/1.0);
    log->attach(store());
    log->beginCheck();
    noteHost(*log, "a.example");
    ASSERT_TRUE(log->finish({}));
    const int published = changes;

    std::latch announced(1);
    const auto waiter = log->didChange().connect([&] { announced.count_down(); });
    noteHost(*log, "b.example");
    noteHost(*log, "c.example");
    EXPECT_EQ(serverHosts(log->latest()), (std::vector<std::string>{"a.example"}));
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(std::chrono::seconds(1));
    announced.wait();
    EXPECT_EQ(changes, published + 1);
    EXPECT_EQ(serverHosts(log->latest()),
              (std::vector<std::string>{"a.example", "b.example", "c.example"}));
}

TEST(PublishThrottle, SignalsAtOnceThenAtMostOncePerInterval) {
    using Kind = PublishThrottle::Step::Kind;
    PublishThrottle throttle{duration<double>(0.25)};
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    const auto at = [&](double seconds) {
        return start +
               std::chrono::duration_cast<std::chrono::nanoseconds>(duration<double>(seconds));
    };
    EXPECT_EQ(throttle.changed(at(0)).kind, Kind::now);
    const auto held = throttle.changed(at(0.1));
    EXPECT_EQ(held.kind, Kind::after);
    EXPECT_NEAR(held.delay.count(), 0.15, 1e-9);
    EXPECT_EQ(throttle.changed(at(0.2)).kind, Kind::held);
    throttle.fired(at(0.25));
    EXPECT_EQ(throttle.changed(at(0.6)).kind, Kind::now);
    EXPECT_EQ(throttle.changed(at(0.5)).kind, Kind::now);  // a clock that went back
}

TEST_F(ConnectionLogFixture, EachHopOfARealTransferIsNotedUnderItsOwnHost) {
    TestHttpServer server{TestCertificateAuthority::shared()};
    server.get("/start").redirect("https://api.github.com/next");
    server.get("/next").status(200).body("ok");
    HTTPSession::Configuration configuration;
    configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
    configuration.connectTo = {testing::connectToFor("example.com", server),
                               testing::connectToFor("api.github.com", server)};
    HTTPSession session(configuration);

    std::vector<std::string> placed;
    auto log = StoredConnectionLog::make(
        [&placed](std::string_view address) -> std::optional<std::string> {
            placed.emplace_back(address);
            return "SE";
        },
        clock, duration<double>(0), duration<double>(0));
    log->beginCheck();
    HTTPRequest request;
    request.url = *Url::parse("https://example.com/start");
    ConnectionWatch watch(ConnectionRoute::check(), log, std::string("com.example.app"));
    const auto response = session.send(request, watch, {});
    EXPECT_EQ(response.head.status, 200);
    const auto summary = log->finish({});

    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->servers.size(), 2U);
    const auto& github =
        summary->servers[0].host == "api.github.com" ? summary->servers[0] : summary->servers[1];
    const auto& feed =
        summary->servers[0].host == "example.com" ? summary->servers[0] : summary->servers[1];
    EXPECT_EQ(github.host, "api.github.com");
    EXPECT_EQ(github.purposes, std::vector<ConnectionPurpose>{ConnectionPurpose::gitHub});
    EXPECT_EQ(feed.host, "example.com");
    EXPECT_EQ(feed.purposes, std::vector<ConnectionPurpose>{ConnectionPurpose::ownFeed});
    EXPECT_EQ(feed.country, "SE");
    EXPECT_EQ(feed.apps, 1);
    EXPECT_EQ(placed, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
}

}  // namespace
}  // namespace quellmark
