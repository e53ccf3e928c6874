// What a GET may cost and where it may go: body caps (also on decoded bytes), the overall deadline,
// staying on https, a stop that is never answered from the cache, and the cache's promise to stop
// keeping.

#include "LoopbackFixture.hpp"

#include <atomic>
#include <thread>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::RecordedRequest;
using testing::TestHttpServer;

constexpr const char* kFeedAddress = "https://example.com/feed.xml";

struct TransferLimitsTest : testing::LoopbackFixture {
    std::shared_ptr<CachingHTTPClient> limitedClient(
        std::uint64_t largestAnswer,
        std::chrono::milliseconds longestRequest = CachingHTTPClient::defaultLongestRequest) {
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = session;
        options.connections = connections;
        options.largestAnswer = largestAnswer;
        options.longestRequest = longestRequest;
        return std::make_shared<CachingHTTPClient>(options);
    }

    // The kind of the URLError `fetch` throws; fails the test when it throws nothing or another
    // error.
    template <typename Fetch>
    static std::optional<URLErrorKind> urlErrorOf(Fetch fetch) {
        try {
            fetch();
        } catch (const URLError& error) {
            return error.kind();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "unexpected error: " << error.what();
        }
        return std::nullopt;
    }
};

TEST_F(TransferLimitsTest, AnswersOverTheirCapFailAndStoreNothing) {
    constexpr std::uint64_t kCap = 256 * 1024;
    auto capped = limitedClient(kCap);
    server.get("/endless").endlessBody(64 * 1024, 0ms);
    server.get("/announced").body(std::string(kCap + 1, 'a'));
    server.get("/chunked").body(std::string(kCap + 1, 'c')).chunkedSlowBody(16 * 1024, 0ms);
    server.get("/bomb").gzipBomb(64 * 1024 * 1024);
    for (const char* path : {"/endless", "/announced", "/chunked", "/bomb"}) {
        const std::string address = std::string("https://example.com") + path;
        EXPECT_EQ(urlErrorOf([&] { capped->get(url(address)); }),
                  URLErrorKind::dataLengthExceedsMaximum)
            << path;
        EXPECT_FALSE(std::filesystem::exists(bodyFile(address))) << path;
    }

    // At the cap, and a compressed answer whose decoded size is within it, are read whole.
    server.get("/exact").body(std::string(kCap, 'x'));
    server.get("/small-gzip").gzipBomb(kCap);
    EXPECT_EQ(capped->get(url("https://example.com/exact"))->size(), kCap);
    EXPECT_EQ(capped->get(url("https://example.com/small-gzip")), Bytes(kCap, 0));
}

TEST_F(TransferLimitsTest, ACallerMayOnlyLowerTheCap) {
    auto capped = limitedClient(10'000);
    server.get("/answer").body(std::string(5'000, 'a'));
    struct Row {
        std::optional<std::uint64_t> callerCap;
        bool accepted;
    };
    const Row rows[] = {{std::nullopt, true}, {5'000, true}, {4'999, false}, {1'000'000, true}};
    for (const auto& row : rows) {
        RequestContext context;
        context.largestAnswer = row.callerCap;
        const auto expected =
            row.accepted ? std::nullopt : std::optional(URLErrorKind::dataLengthExceedsMaximum);
        // One address per row: a refused answer would otherwise be served from an earlier one.
        const auto address =
            url("https://example.com/answer?cap=" + std::to_string(row.callerCap.value_or(0)));
        std::optional<Bytes> body;
        EXPECT_EQ(urlErrorOf([&] { body = capped->get(address, {}, context); }), expected)
            << row.callerCap.value_or(0);
        if (row.accepted) {
            EXPECT_EQ(body->size(), 5'000u);
        }
    }
    // The client's own cap holds even when a caller asks for more.
    server.get("/large").body(std::string(10'001, 'l'));
    RequestContext generous;
    generous.largestAnswer = 1'000'000;
    EXPECT_EQ(urlErrorOf([&] { capped->get(url("https://example.com/large"), {}, generous); }),
              URLErrorKind::dataLengthExceedsMaximum);
}

TEST_F(TransferLimitsTest, ATrickleEndsAtTheOverallDeadlineWithoutARepeat) {
    // A byte every few milliseconds never trips the no-progress time-out; only the deadline ends
    // it.
    auto deadlined = limitedClient(CachingHTTPClient::defaultLargestAnswer, 1s);
    auto& trickle = server.get("/trickle").endlessBody(1, 5ms);
    const std::string address = "https://example.com/trickle";
    EXPECT_EQ(urlErrorOf([&] { deadlined->get(url(address)); }), URLErrorKind::timedOut);
    EXPECT_LE(trickle.callCount(), 1);  // no time was left for a repeat
    EXPECT_FALSE(std::filesystem::exists(bodyFile(address)));
}

TEST_F(TransferLimitsTest, HttpsNeverStepsDownToPlainHttp) {
    TestHttpServer plain;
    auto& plainFeed = plain.get("/feed").body("plain answer").times(1);
    server.get("/up").body("secure answer");
    plain.get("/to-https").redirect("https://example.com/up");
    plain.get("/to-plain").redirect(plain.url("/feed"));
    server.get("/down").redirect(plain.url("/feed"));
    server.get("/down-later").redirect("https://example.com/down");

    // A caller that asks for http explicitly gets it, and may be sent up to https.
    EXPECT_EQ(text(client->get(url(plain.url("/to-plain")))), "plain answer");
    EXPECT_EQ(text(client->get(url(plain.url("/to-https")))), "secure answer");
    // Once on https, a redirect to http fails as insecure, however many hops it comes after.
    for (const char* path : {"/down", "/down-later"}) {
        EXPECT_EQ(urlErrorOf([&] { client->get(url(std::string("https://example.com") + path)); }),
                  URLErrorKind::secureConnectionFailed)
            << path;
    }
    EXPECT_EQ(plainFeed.callCount(), 1);
}

TEST_F(TransferLimitsTest, AStoppedRequestIsNotAnsweredFromTheCache) {
    storeAnswer(kFeedAddress, "stored an hour ago", 1h);
    std::stop_source stop;
    // The stop comes while the server is answering, as a user's cancel would.
    server.get("/feed.xml").handler([&](const RecordedRequest&, HttpReply& reply) {
        stop.request_stop();
        reply.body = "fresh";
    });
    EXPECT_THROW(client->get(url(kFeedAddress), stop.get_token()), CancelledError);
    EXPECT_EQ(readText(bodyFile(kFeedAddress)), "stored an hour ago");

    // Stopped before it starts: the same, without traffic.
    EXPECT_THROW(client->getResponse(url(kFeedAddress), stop.get_token()), CancelledError);
    EXPECT_EQ(server.requestsTo("GET", "/feed.xml").size(), 1u);
}

TEST_F(TransferLimitsTest, StopKeepingAlsoKeepsTheTagOfAVanishedBody) {
    storeAnswer(kFeedAddress, "old", 1h, std::string("\"o\""));
    // The body vanishes while the request is out, so the 304 finds nothing to reuse and the
    // client asks again without a tag.
    server.get("/feed.xml").handler([this](const RecordedRequest& request, HttpReply& reply) {
        if (request.header("If-None-Match")) {
            std::filesystem::remove(bodyFile(kFeedAddress));
            reply.status = 304;
            return;
        }
        reply.body = "new";
        reply.setHeader("ETag", "\"n\"");
    });
    client->stopKeeping();
    EXPECT_EQ(text(client->get(url(kFeedAddress))), "new");
    EXPECT_EQ(readText(tagFile(kFeedAddress)), "\"o\"");
    EXPECT_FALSE(std::filesystem::exists(bodyFile(kFeedAddress)));
}

TEST_F(TransferLimitsTest, ABodyIsNeverPairedWithAnOlderAnswersTag) {
    storeAnswer(kFeedAddress, "old", 1h, std::string("\"o\""));
    server.get("/feed.xml").body("new, without a tag");
    EXPECT_EQ(text(client->get(url(kFeedAddress))), "new, without a tag");
    EXPECT_EQ(readText(bodyFile(kFeedAddress)), "new, without a tag");
    EXPECT_FALSE(std::filesystem::exists(tagFile(kFeedAddress)));
}

// Many threads through one session: pooled multi handles and the shared connection cache stay
// consistent, and HTTPS answers keep arriving (the kept certificate store serves every transfer).
TEST_F(TransferLimitsTest, OneSessionServesManyThreadsOverHttps) {
    server.get("/shared").handler([](const RecordedRequest& request, HttpReply& reply) {
        reply.body = "answer " + request.query;
    });
    client->stopKeeping();
    constexpr int kThreads = 6;
    constexpr int kEach = 10;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string query = std::to_string(t) + "-" + std::to_string(i);
                try {
                    if (text(client->get(url("https://example.com/shared?" + query))) !=
                        "answer " + query)
                        ++wrong;
                } catch (const std::exception&) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace quellmark
