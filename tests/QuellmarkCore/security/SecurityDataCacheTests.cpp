// The feed cache over a scripted client, real files and a manual clock; one case over the real
// security client and a loopback server.

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/security/SecurityCacheValidity.hpp"
#include "QuellmarkCore/security/feeds/SecurityDataCache.hpp"
#include "QuellmarkCore/security/feeds/SecurityHTTPClient.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Answers each address from a script, counts the asks and can hold them until released.
class ScriptedFeedClient final : public HTTPClient {
  public:
    void answer(const std::string& url, std::optional<std::string> body) {
        std::lock_guard lock(mutex_);
        bodies_[url] = std::move(body);
    }
    void failWithError(const std::string& url) {
        std::lock_guard lock(mutex_);
        failing_[url] = true;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    /// Blocks (really) until `count` asks have arrived.
    void waitForAsks(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return asks_ >= count; });
    }
    int asks() {
        std::lock_guard lock(mutex_);
        return asks_;
    }

  protected:
    std::optional<Bytes> performGet(const Url& url, std::stop_token,
                                    const RequestContext&) override {
        std::unique_lock lock(mutex_);
        ++asks_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        if (failing_[url.string()])
            throw URLError(URLErrorKind::timedOut);
        const auto found = bodies_.find(url.string());
        if (found == bodies_.end() || !found->second)
            return std::nullopt;
        return Bytes(found->second->begin(), found->second->end());
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::optional<std::string>> bodies_;
    std::map<std::string, bool> failing_;
    bool held_ = false;
    int asks_ = 0;
};

constexpr const char* kAdvisoryFeed = "https://example.com/feed.json";

struct FeedCacheFixture : ::testing::Test {
    testing::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedFeedClient> client = std::make_shared<ScriptedFeedClient>();
    fs::path folder = dir / "Security" / "Fetched";

    std::unique_ptr<SecurityDataCache> makeCache() {
        SecurityDataCache::Options options;
        options.directory = folder;
        options.client = client;
        options.clock = clock;
        return std::make_unique<SecurityDataCache>(options);
    }

    static Url feedUrl(std::string_view text = kAdvisoryFeed) { return *Url::parse(text); }
    static std::string feedText(const std::optional<Bytes>& bytes) {
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }
    static void dateFile(const fs::path& file, Date date) {
        fs::last_write_time(file, std::chrono::file_clock::from_sys(date));
    }
    void keep(std::string_view url, std::string_view body, std::chrono::seconds age) {
        const fs::path file = folder / (SecurityDataCache::key(feedUrl(url)) + ".data");
        fs::create_directories(folder);
        std::ofstream(file, std::ios::binary) << body;
        dateFile(file, clock->now() - age);
    }
};

TEST_F(FeedCacheFixture, NamesEachDocumentByTheDigestOfItsAddress) {
    auto cache = makeCache();
    EXPECT_EQ(SecurityDataCache::key(feedUrl()),
              "c92721e4930b849f42d700ad7a18c129309f9b8c22e46752bc73f64e0b46901f");
    client->answer(kAdvisoryFeed, "feed");
    EXPECT_EQ(feedText(cache->data(feedUrl())), "feed");
    const fs::path file =
        folder / "c92721e4930b849f42d700ad7a18c129309f9b8c22e46752bc73f64e0b46901f.data";
    EXPECT_EQ(cache->fileFor(feedUrl()), file);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(std::chrono::file_clock::to_sys(fs::last_write_time(file)), clock->now());

    // Served from the file afterwards, also by a cache made later (another run).
    EXPECT_EQ(feedText(makeCache()->data(feedUrl())), "feed");
    EXPECT_EQ(client->asks(), 1);
}

TEST_F(FeedCacheFixture, ConcurrentAskersShareOneDownload) {
    auto cache = makeCache();
    client->answer(kAdvisoryFeed, "shared");
    client->hold();
    auto first = std::async(std::launch::async, [&] { return cache->data(feedUrl()); });
    client->waitForAsks(1);
    auto second = std::async(std::launch::async, [&] { return cache->data(feedUrl()); });
    while (cache->waitingCallers() < 1)
        std::this_thread::yield();
    client->release();
    EXPECT_EQ(feedText(first.get()), "shared");
    EXPECT_EQ(feedText(second.get()), "shared");
    EXPECT_EQ(client->asks(), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(FeedCacheFixture, AWaiterWhoseStopIsRequestedLeavesTheDownloadToTheOthers) {
    auto cache = makeCache();
    client->answer(kAdvisoryFeed, "kept");
    client->hold();
    auto starter = std::async(std::launch::async, [&] { return cache->data(feedUrl()); });
    client->waitForAsks(1);
    std::stop_source leaving;
    auto waiter =
        std::async(std::launch::async, [&] { return cache->data(feedUrl(), leaving.get_token()); });
    while (cache->waitingCallers() < 1)
        std::this_thread::yield();
    leaving.request_stop();
    EXPECT_EQ(waiter.get(), std::nullopt);
    client->release();
    EXPECT_EQ(feedText(starter.get()), "kept");
}

TEST_F(FeedCacheFixture, KeepsADocumentForLessThanADayAndNeverServesAStaleOne) {
    client->answer(kAdvisoryFeed, std::nullopt);  // every fetch fails
    keep(kAdvisoryFeed, "day-old", 86'399s);
    EXPECT_EQ(feedText(makeCache()->data(feedUrl())), "day-old");
    keep(kAdvisoryFeed, "day-old", 86'400s);
    EXPECT_EQ(makeCache()->data(feedUrl()), std::nullopt);  // fetched again; that failed
    EXPECT_EQ(client->asks(), 1);
    EXPECT_TRUE(fs::exists(folder / (SecurityDataCache::key(feedUrl()) + ".data")));

    // A copy dated in the future is not used either.
    keep(kAdvisoryFeed, "from tomorrow", -60s);
    client->answer(kAdvisoryFeed, "fresh");
    EXPECT_EQ(feedText(makeCache()->data(feedUrl())), "fresh");
}

TEST_F(FeedCacheFixture, AFailedAddressRestsForFifteenMinutes) {
    auto cache = makeCache();
    client->failWithError(kAdvisoryFeed);
    EXPECT_EQ(cache->data(feedUrl()), std::nullopt);
    EXPECT_EQ(client->asks(), 1);
    clock->advance(899s);
    EXPECT_EQ(cache->data(feedUrl()), std::nullopt);
    EXPECT_EQ(client->asks(), 1);
    clock->advance(1s);
    EXPECT_EQ(cache->data(feedUrl()), std::nullopt);
    EXPECT_EQ(client->asks(), 2);

    // The mark lives in memory only: another run asks at once.
    EXPECT_EQ(makeCache()->data(feedUrl()), std::nullopt);
    EXPECT_EQ(client->asks(), 3);

    // `forget` lifts the mark.
    cache->forget(feedUrl());
    EXPECT_EQ(cache->data(feedUrl()), std::nullopt);
    EXPECT_EQ(client->asks(), 4);
}

TEST_F(FeedCacheFixture, KeepsDocumentsUpToTheSizeLimitAndNoEmptyOnes) {
    auto cache = makeCache();
    const std::string whole(4'194'304, 'x');
    client->answer("https://example.com/whole", whole);
    client->answer("https://example.com/over", whole + "y");
    client->answer("https://example.com/empty", "");
    EXPECT_EQ(feedText(cache->data(feedUrl("https://example.com/whole"))).size(), whole.size());
    EXPECT_EQ(feedText(makeCache()->data(feedUrl("https://example.com/whole"))).size(),
              whole.size());  // and served from the file
    EXPECT_EQ(cache->data(feedUrl("https://example.com/over")), std::nullopt);
    EXPECT_EQ(cache->data(feedUrl("https://example.com/empty")), std::nullopt);
    EXPECT_EQ(cache->data(feedUrl("https://example.com/empty")), std::nullopt);  // marked
    EXPECT_EQ(client->asks(), 3);
    EXPECT_FALSE(fs::exists(cache->fileFor(feedUrl("https://example.com/over"))));
    EXPECT_FALSE(fs::exists(cache->fileFor(feedUrl("https://example.com/empty"))));

    // An oversized or empty file left in the folder is not served.
    keep("https://example.com/big", std::string(4'194'305, 'z'), 10s);
    keep("https://example.com/none", "", 10s);
    EXPECT_EQ(cache->data(feedUrl("https://example.com/big")), std::nullopt);
    EXPECT_EQ(cache->data(feedUrl("https://example.com/none")), std::nullopt);
}

TEST_F(FeedCacheFixture, OnlyHttpsAddressesAreAskedOrMarked) {
    auto cache = makeCache();
    client->answer("http://example.com/feed.json", "plain");
    EXPECT_EQ(cache->data(feedUrl("http://example.com/feed.json")), std::nullopt);
    EXPECT_EQ(client->asks(), 0);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FeedCacheFixture, TrimsTheOldestDocumentsToTheBudget) {
    // Seven sparse 10 MiB documents (70 MiB) of increasing age, and a file of another kind.
    fs::create_directories(folder);
    std::vector<fs::path> documents;
    for (int index = 0; index < 7; ++index) {
        const fs::path file = folder / ("old-" + std::to_string(index) + ".data");
        std::ofstream(file, std::ios::binary).close();
        fs::resize_file(file, 10 * 1'048'576);
        dateFile(file, clock->now() - std::chrono::hours(index + 1));
        documents.push_back(file);
    }
    const fs::path notes = folder / "notes.txt";
    std::ofstream(notes, std::ios::binary).close();
    fs::resize_file(notes, 10 * 1'048'576);
    dateFile(notes, clock->now() - std::chrono::hours(100));

    auto cache = makeCache();
    client->answer(kAdvisoryFeed, "newest");
    EXPECT_EQ(feedText(cache->data(feedUrl())), "newest");
    // 70 MiB and the new document: the oldest goes, leaving 60 MiB and six bytes.
    EXPECT_FALSE(fs::exists(documents[6]));
    for (int index = 0; index < 6; ++index)
        EXPECT_TRUE(fs::exists(documents[index])) << index;
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_TRUE(fs::exists(cache->fileFor(feedUrl())));
}

TEST_F(FeedCacheFixture, AnUndecodableDocumentIsDroppedAndRests) {
    keep(kAdvisoryFeed, "not a number", 60s);
    auto cache = makeCache();
    const auto readNumber = [](const Bytes& bytes) {
        return std::stoi(std::string(bytes.begin(), bytes.end()));
    };
    EXPECT_EQ(cache->decoded(feedUrl(), readNumber), std::nullopt);
    EXPECT_FALSE(fs::exists(cache->fileFor(feedUrl())));
    client->answer(kAdvisoryFeed, "42");
    EXPECT_EQ(cache->decoded(feedUrl(), readNumber), std::nullopt);  // resting
    EXPECT_EQ(client->asks(), 0);
    clock->advance(900s);
    EXPECT_EQ(cache->decoded(feedUrl(), readNumber), 42);
    EXPECT_EQ(client->asks(), 1);
}

TEST_F(FeedCacheFixture, EveryDocumentHandedOutLimitsThePassUntilItTurnsADayOld) {
    keep("https://example.com/kept", "kept", 3'600s);
    client->answer(kAdvisoryFeed, "fresh");
    auto cache = makeCache();
    const Date now = clock->now();

    SecurityCacheValidity pass;
    EXPECT_EQ(feedText(cache->data(feedUrl(), {}, &pass)), "fresh");
    EXPECT_EQ(pass.deadline(), (SecurityCacheValidity::Deadline{now + 86'400s, false}));
    EXPECT_EQ(feedText(cache->data(feedUrl("https://example.com/kept"), {}, &pass)), "kept");
    const SecurityCacheValidity::Deadline deadline{now + 82'800s, false};
    EXPECT_EQ(pass.deadline(), deadline);
    // Exclusive: the results stop being valid at the deadline itself.
    EXPECT_TRUE(deadline.covers(now + 82'799s));
    EXPECT_FALSE(deadline.covers(now + 82'800s));
    EXPECT_TRUE((SecurityCacheValidity::Deadline{now, true}).covers(now));

    // Outside a pass nothing is reported (and nothing fails).
    EXPECT_EQ(feedText(cache->data(feedUrl())), "fresh");
}

TEST(SecurityFeedLoopback, TheCacheReadsThroughTheSecurityClient) {
    testing::TestHttpServer server{testing::TestCertificateAuthority::shared()};
    server.get("/advisories.json").body("{\"advisories\":[]}").times(1);
    server.get("/gone.json").status(404).times(1);
    HTTPSession::Configuration configuration;
    configuration.extraCertificateAuthorities =
        testing::TestCertificateAuthority::shared().caFile();
    configuration.connectTo.push_back(testing::connectToFor("example.com", server));
    auto client = std::make_shared<SecurityHTTPClient>(SecurityHTTPClient::Options{
        .session = std::make_shared<HTTPSession>(configuration),
        .maximumBytes = SecurityHTTPClient::kMaximumBytes,
        .gitHubAllowance = nullptr,
        .connections = nullptr,
    });
    testing::TempDir dir;
    SecurityDataCache::Options options;
    options.directory = dir / "Fetched";
    options.client = client;
    SecurityDataCache cache(options);
    const Url advisories = *Url::parse("https://example.com/advisories.json");
    const Url gone = *Url::parse("https://example.com/gone.json");
    for (int round = 0; round < 2; ++round) {
        const auto body = cache.data(advisories);
        ASSERT_TRUE(body);
        EXPECT_EQ(std::string(body->begin(), body->end()), "{\"advisories\":[]}");
        EXPECT_EQ(cache.data(gone), std::nullopt);
    }
}

}  // namespace
}  // namespace quellmark
