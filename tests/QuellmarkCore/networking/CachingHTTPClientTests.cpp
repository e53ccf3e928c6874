#include "LoopbackFixture.hpp"

#include "QuellmarkCore/networking/QuellmarkUserAgent.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::RecordedRequest;
using testing::TempDir;

struct CachingHTTPClientTest : testing::LoopbackFixture {};

constexpr const char* kFeed = "https://example.com/feed.xml";

TEST_F(CachingHTTPClientTest, StoresBodyAndTagThenRevalidatesWith304) {
    server.get("/feed.xml").handler([](const RecordedRequest& request, HttpReply& reply) {
        if (request.header("If-None-Match") == "W/\"v1\"") {
            reply.status = 304;
            reply.body.clear();
            return;
        }
        reply.body = "first body";
        reply.setHeader("ETag", "W/\"v1\"");
    });

    const auto before = std::chrono::system_clock::now();
    auto first = client->getResponse(url(kFeed));
    ASSERT_TRUE(first);
    EXPECT_EQ(text(first->data), "first body");
    ASSERT_TRUE(first->confirmedAt);
    EXPECT_GE(*first->confirmedAt, before);
    EXPECT_EQ(readText(bodyFile(kFeed)), "first body");
    EXPECT_EQ(readText(tagFile(kFeed)), "W/\"v1\"");  // exactly as received, no line end

    setAge(bodyFile(kFeed), 3600s);
    auto second = client->getResponse(url(kFeed));
    ASSERT_TRUE(second);
    EXPECT_EQ(text(second->data), "first body");
    EXPECT_GE(*second->confirmedAt, before + 0s);
    EXPECT_LE(ageOf(bodyFile(kFeed)), 5s);  // the 304 moved the confirmation to now

    auto requests = server.requestsTo("GET", "/feed.xml");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("If-None-Match"), std::nullopt);
    EXPECT_EQ(requests[1].header("If-None-Match"), "W/\"v1\"");
    EXPECT_EQ(requests[0].header("User-Agent"), QuellmarkUserAgent::value());
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

// A tag file anyone can write: what cannot be one header value is never sent, and goes.
TEST_F(CachingHTTPClientTest, SendsBackOnlyATagThatIsOneHeaderValue) {
    const struct {
        const char* path;
        std::string stored;
        std::optional<std::string> sent;
    } rows[] = {
        {"/tag-trimmed", " \"t1\"\r\n", "\"t1\""},
        {"/tag-line-feed", "\"t\"\nX-Injected: 1", std::nullopt},
        {"/tag-carriage-return", "\"t\"\rX-Injected: 1", std::nullopt},
        {"/tag-nul", std::string("\"t\"\0x", 5), std::nullopt},
        {"/tag-blank", " \t\r\n", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const std::string address = std::string("https://example.com") + row.path;
        storeAnswer(address, "old", 3600s, row.stored);
        server.get(row.path).handler([](const RecordedRequest& request, HttpReply& reply) {
            if (request.header("If-None-Match")) {
                reply.status = 304;
                return;
            }
            reply.body = "fresh";
        });
        EXPECT_EQ(text(client->get(url(address))), row.sent ? "old" : "fresh");
        const auto requests = server.requestsTo("GET", row.path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("If-None-Match"), row.sent);
        EXPECT_EQ(requests[0].header("X-Injected"), std::nullopt);
        EXPECT_EQ(std::filesystem::exists(tagFile(address)), row.sent.has_value());
    }
    EXPECT_EQ(CachingHTTPClient::revalidationTag("W/\"v1\""), "W/\"v1\"");
}

TEST_F(CachingHTTPClientTest, CacheKeySharesOneEntryBetweenAddresses) {
    server.get("/mirror-a").body("from a").header("ETag", "\"k1\"");
    server.get("/mirror-b").status(304);
    const auto key = url("https://example.com/the-key");
    EXPECT_EQ(text(client->get(url("https://example.com/mirror-a"), key)), "from a");
    EXPECT_EQ(text(client->get(url("https://example.com/mirror-b"), key)), "from a");
    EXPECT_EQ(server.requestsTo("GET", "/mirror-b").at(0).header("If-None-Match"), "\"k1\"");
    EXPECT_EQ(text(client->cachedBody(key)), "from a");
}

// The body vanished between sending the tag and the 304: ask again without the tag.
TEST_F(CachingHTTPClientTest, NotModifiedWithoutAStoredBody) {
    for (const bool secondAlso304 : {false, true}) {
        SCOPED_TRACE(secondAlso304 ? "second answer 304" : "second answer 200");
        const std::string path = secondAlso304 ? "/gone-twice" : "/gone";
        const std::string address = "https://example.com" + path;
        storeAnswer(address, "old", 60s, std::string("\"t\""));
        const auto body = bodyFile(address);
        server.get(path).handler(
            [body, secondAlso304](const RecordedRequest& request, HttpReply& reply) {
                if (request.header("If-None-Match")) {
                    std::filesystem::remove(body);
                    reply.status = 304;
                } else if (secondAlso304) {
                    reply.status = 304;
                } else {
                    reply.body = "fresh";
                    reply.setHeader("ETag", "\"t2\"");
                }
            });
        if (secondAlso304) {
            try {
                client->get(url(address));
                FAIL() << "expected resourceUnavailable";
            } catch (const URLError& error) {
                EXPECT_EQ(error.kind(), URLErrorKind::resourceUnavailable);
            }
            EXPECT_FALSE(std::filesystem::exists(tagFile(address)));
        } else {
            EXPECT_EQ(text(client->get(url(address))), "fresh");
            EXPECT_EQ(readText(bodyFile(address)), "fresh");
            EXPECT_EQ(readText(tagFile(address)), "\"t2\"");
        }
        auto requests = server.requestsTo("GET", path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("If-None-Match"), std::nullopt);
    }
}

TEST_F(CachingHTTPClientTest, ErrorStatusFallsBackToABodyAtMostADayOld) {
    struct Row {
        const char* path;
        std::chrono::seconds age;
        bool served;
    };
    for (const Row& row : {Row{"/young", 12h, true}, Row{"/old", 48h, false}}) {
        const std::string address = std::string("https://example.com") + row.path;
        storeAnswer(address, "stored", row.age);
        server.get(row.path).status(500).body("oops");
        try {
            auto response = client->getResponse(url(address));
            EXPECT_TRUE(row.served) << row.path;
            EXPECT_EQ(text(response->data), "stored");
            // The stale body carries its own date.
            ASSERT_TRUE(response->confirmedAt);
            EXPECT_NEAR(std::chrono::duration<double>(std::chrono::system_clock::now() -
                                                      *response->confirmedAt)
                            .count(),
                        static_cast<double>(row.age.count()), 120.0);  // retries and handshakes on a busy machine
        } catch (const HTTPError& error) {
            EXPECT_FALSE(row.served) << row.path;
            EXPECT_EQ(error, HTTPError::status(500));
        }
    }
}

TEST_F(CachingHTTPClientTest, RateLimitBlocksTheHostWithoutFurtherTraffic) {
    storeAnswer(kFeed, "fresh enough", 10s);
    server.get("/feed.xml").status(429).header("Retry-After", "120").times(1);
    try {
        client->get(url(kFeed));
        FAIL() << "a rate limit is never answered from the cache";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error, HTTPError::rateLimited(120));
    }
    // Any address on the same host now fails at once (the route above allows one call only).
    for (const char* address : {kFeed, "https://example.com/other"}) {
        try {
            client->get(url(address));
            FAIL() << "expected a block";
        } catch (const HTTPError& error) {
            ASSERT_EQ(error.kind(), HTTPErrorKind::rateLimited);
            EXPECT_GE(*error.retryAfterSeconds(), 118);
            EXPECT_LE(*error.retryAfterSeconds(), 120);
        }
    }
    EXPECT_THROW(client->post(url("https://example.com/post"), Bytes{}, "text/plain"), HTTPError);
}

int closedPort() {
    int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socketFd);
    return ntohs(address.sin_port);
}

TEST_F(CachingHTTPClientTest, TransientFailureIsRepeatedOnceThenServedFromAWeekOldCache) {
    auto manual = std::make_shared<ManualClock>();
    clock = manual;
    auto unreachable =
        makeClient(makeSession({"down.example.com:443:127.0.0.1:" + std::to_string(closedPort())}));
    const std::string address = "https://down.example.com/feed";
    storeAnswer(address, "three days old", 72h);

    // Each request fails, waits one second on the clock, and tries once more.
    const auto afterOnePause = [&] {
        auto outcome =
            std::async(std::launch::async, [&] { return unreachable->get(url(address)); });
        EXPECT_TRUE(manual->waitForSleepers(1));
        manual->advance(999ms);
        EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);
        manual->advance(1ms);
        return outcome.get();
    };
    EXPECT_EQ(text(afterOnePause()), "three days old");
    EXPECT_EQ(connections->transactions, 2);  // two attempts, never a third

    storeAnswer(address, "too old", 8 * 24h);
    try {
        afterOnePause();
        FAIL() << "expected the transport error";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::cannotConnectToHost);
    }
}

TEST_F(CachingHTTPClientTest, NeverFetchesOtherSchemes) {
    TempDir files;
    auto local = files.write("secret.txt", "local");
    EXPECT_THROW(client->get(Url::fileUrl(local)), URLError);
    server.get("/to-file").redirect(Url::fileUrl(local).string());
    try {
        client->get(url("https://example.com/to-file"));
        FAIL() << "a redirect to a file address must not be followed";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::unsupportedURL);
    }
}

TEST_F(CachingHTTPClientTest, StopKeepingLeavesTheFilesAlone) {
    storeAnswer(kFeed, "old", 48h, std::string("\"o\""));
    server.get("/feed.xml").body("new").header("ETag", "\"n\"");
    client->stopKeeping();
    auto response = client->getResponse(url(kFeed));
    EXPECT_EQ(text(response->data), "new");
    EXPECT_EQ(readText(bodyFile(kFeed)), "old");
    EXPECT_EQ(readText(tagFile(kFeed)), "\"o\"");
    EXPECT_GE(ageOf(bodyFile(kFeed)), 47h);
}

TEST_F(CachingHTTPClientTest, PostAnswersAreCappedAtOneMebibyte) {
    struct Row {
        std::size_t size;
        bool announced;
        bool accepted;
    };
    const Row rows[] = {
        {1'048'576, true, true},
        {1'048'577, true, false},
        {1'048'576, false, true},
        {1'048'577, false, false},
    };
    for (const auto& row : rows) {
        const std::string path =
            "/post-" + std::to_string(row.size) + (row.announced ? "-announced" : "-chunked");
        auto& route = server.post(path).body(std::string(row.size, 'x'));
        if (!row.announced)
            route.chunkedSlowBody(256 * 1024, 0ms);
        try {
            auto answer = client->post(url("https://example.com" + path), Bytes{'{', '}'},
                                       "application/json");
            EXPECT_TRUE(row.accepted) << path;
            EXPECT_EQ(answer->size(), row.size);
        } catch (const URLError& error) {
            EXPECT_FALSE(row.accepted) << path;
            EXPECT_EQ(error.kind(), URLErrorKind::dataLengthExceedsMaximum) << path;
        }
        auto sent = server.requestsTo("POST", path).at(0);
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.body, "{}");
        EXPECT_EQ(sent.header("Authorization"), std::nullopt);
    }
    server.post("/post-error").status(503).body(std::string(2'000'000, 'e'));
    try {
        client->post(url("https://example.com/post-error"), Bytes{}, "text/plain");
        FAIL() << "expected the status";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error, HTTPError::status(503));  // the status decides before any length
    }
}

TEST_F(CachingHTTPClientTest, CancellationEndsATransferPromptly) {
    server.get("/slow").body(std::string(1'000'000, 's')).chunkedSlowBody(1024, 100ms);
    std::stop_source stop;
    std::jthread canceller([&] {
        // Stop once the transfer is under way.
        server.waitForRequest("GET", "/slow");
        stop.request_stop();
    });
    // The whole body takes about 100 s and would then be an answer: a throw is a prompt end.
    EXPECT_THROW(client->get(url("https://example.com/slow"), stop.get_token()), CancelledError);
    canceller.join();
    EXPECT_FALSE(std::filesystem::exists(bodyFile("https://example.com/slow")));
}

// Plain HTTP here: the loopback server gives up on TLS handshakes it cannot finish in time on a
// loaded machine, and this test is about the shared connection cache, not about TLS.
TEST_F(CachingHTTPClientTest, ManyThreadsShareConnections) {
    testing::TestHttpServer plain;
    plain.get("/shared").body("same answer");
    constexpr int kThreads = 6;
    constexpr int kEach = 20;
    client->stopKeeping();  // the files are not the point here
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    const auto address =
                        plain.url("/shared?t=" + std::to_string(t) + "&i=" + std::to_string(i));
                    if (text(client->get(url(address))) != "same answer")
                        ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(plain.requestsTo("GET", "/shared").size(), std::size_t{kThreads * kEach});
    // Fresh connections are the exception: most requests went out on one already open.
    EXPECT_GT(connections->reused, kThreads * kEach / 2)
        << "new connections: " << connections->transactions - connections->reused;
}

TEST_F(CachingHTTPClientTest, PruningRemovesEntriesUnconfirmedForThirtyDays) {
    TempDir cache;
    struct Entry {
        const char* name;
        std::chrono::hours age;
        bool kept;
    };
    const Entry entries[] = {
        {"old.body", 31 * 24h, false},
        {"old.etag", 31 * 24h, false},  // goes with its body
        {"fresh.body", 1h, true},
        {"fresh.etag", 40 * 24h, true},  // stays with its body
        {"lonely-old.etag", 31 * 24h, false},
        {"lonely-young.etag", 29 * 24h, true},
        {"stray.tmp", 31 * 24h, false},
        {"recent.tmp", 1h, true},
    };
    for (const auto& entry : entries) {
        setAge(cache.write(entry.name, "x"),
               std::chrono::duration_cast<std::chrono::seconds>(entry.age));
    }
    CachingHTTPClient::pruneCache(cache.path(), std::chrono::system_clock::now());
    for (const auto& entry : entries) {
        EXPECT_EQ(std::filesystem::exists(cache / entry.name), entry.kept) << entry.name;
    }
    // A folder that cannot be listed (here: a file) changes nothing and fails nothing.
    EXPECT_NO_THROW(
        CachingHTTPClient::pruneCache(cache / "recent.tmp", std::chrono::system_clock::now()));
    EXPECT_TRUE(std::filesystem::exists(cache / "recent.tmp"));
}

}  // namespace
}  // namespace quellmark
