// Cache hits of the caching HTTP client: answers served from disk without a request (the GitHub
// API shortcut), and answers revalidated with a 304 from a loopback server. The revalidation runs
// over plain HTTP: the test server closes a connection every few requests, and its TLS handshakes
// would measure the server rather than the client.

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace quellmark;
using namespace quellmark::testing;

std::shared_ptr<CachingHTTPClient> makeClient(const TempDir& dir, const TestHttpServer& server) {
    HTTPSession::Configuration configuration;
    configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
    configuration.connectTo = {connectToFor("api.github.com", server),
                               connectToFor("example.com", server)};
    CachingHTTPClient::Options options;
    options.cacheDirectory = dir / "HTTPCache";
    options.session = std::make_shared<HTTPSession>(configuration);
    return std::make_shared<CachingHTTPClient>(options);
}

void BM_GitHubShortcutHit(benchmark::State& state) {
    TempDir dir;
    TestHttpServer server(TestCertificateAuthority::shared(), Strictness::record);
    server.get("/repos/owner/app/releases")
        .body(std::string(static_cast<std::size_t>(state.range(0)), 'r'));
    auto client = makeClient(dir, server);
    const auto url = *Url::parse("https://api.github.com/repos/owner/app/releases");
    client->get(url);  // the one request; every later call is answered from disk
    for (auto _ : state) {
        auto body = client->get(url);
        benchmark::DoNotOptimize(body);
    }
    if (server.requests().size() != 1)
        throw std::runtime_error("the shortcut sent requests");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GitHubShortcutHit)->Arg(4 * 1024)->Arg(256 * 1024);

void BM_RevalidatedHit(benchmark::State& state) {
    TempDir dir;
    TestHttpServer server(Strictness::record);
    server.get("/appcast.xml").handler([](const RecordedRequest& request, HttpReply& reply) {
        if (request.header("If-None-Match")) {
            reply.status = 304;
            return;
        }
        reply.body = std::string(64 * 1024, 'a');
        reply.setHeader("ETag", "\"v1\"");
    });
    auto client = makeClient(dir, server);
    const auto url = *Url::parse(server.url("/appcast.xml"));
    client->get(url);
    for (auto _ : state) {
        auto body = client->get(url);
        benchmark::DoNotOptimize(body);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RevalidatedHit)->UseRealTime();

// N feed GETs over loopback HTTPS from a few threads at once, as a scan pass makes them: through
// the caching client with its cache on disk (a fresh cache folder each round, so every answer is
// stored), and beside it the floor, a bare libcurl loop per thread over the same server. The
// "ratio" counter is the client's time over the floor's.
namespace feeds {

constexpr int kThreads = 4;
constexpr std::size_t kFeedBytes = 24 * 1024;

std::string feedBody(int index) {
    std::string body =
        "<?xml version=\"1.0\"?><rss><channel><title>feed " + std::to_string(index) + "</title>";
    while (body.size() < kFeedBytes)
        body +=
            "<item><title>Version 1.2.3</title><enclosure url=\"https://example.com/a.zip\"/>"
            "</item>";
    return body + "</channel></rss>";
}

void scriptFeeds(TestHttpServer& server, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string tag = "\"feed-" + std::to_string(i) + "\"";
        server.get("/feeds/" + std::to_string(i) + ".xml")
            .handler([body = feedBody(i), tag](const RecordedRequest& request, HttpReply& reply) {
                if (request.header("If-None-Match") == tag) {
                    reply.status = 304;
                    return;
                }
                reply.body = body;
                reply.setHeader("ETag", tag);
            });
    }
}

std::string feedUrl(int index) {
    return "https://example.com/feeds/" + std::to_string(index) + ".xml";
}

// Runs `perThread(first, step)` on kThreads threads and returns the wall time.
template <typename Work>
double timed(Work perThread) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&perThread, t] { perThread(t, kThreads); });
    for (auto& thread : threads)
        thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t discard(char*, std::size_t size, std::size_t count, void* user) {
    *static_cast<std::size_t*>(user) += size * count;
    return size * count;
}

// The floor: one easy handle per thread, reused, so it keeps its connection and CA store.
double bareLoop(const TestHttpServer& server, int count) {
    std::atomic<int> failures{0};
    const double seconds = timed([&](int first, int step) {
        CURL* easy = curl_easy_init();
        curl_slist* connectTo =
            curl_slist_append(nullptr, connectToFor("example.com", server).c_str());
        std::size_t received = 0;
        curl_easy_setopt(easy, CURLOPT_CAINFO, TestCertificateAuthority::shared().caFile().c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        for (int i = first; i < count; i += step) {
            const std::string url = feedUrl(i);
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            long status = 0;
            if (curl_easy_perform(easy) != CURLE_OK ||
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                status != 200) {
                ++failures;
            }
        }
        curl_slist_free_all(connectTo);
        curl_easy_cleanup(easy);
    });
    if (failures > 0)
        throw std::runtime_error("the bare loop failed requests");
    return seconds;
}

double clientPass(CachingHTTPClient& client, int count) {
    std::atomic<int> failures{0};
    const double seconds = timed([&](int first, int step) {
        for (int i = first; i < count; i += step) {
            auto body = client.get(*Url::parse(feedUrl(i)));
            if (!body || body->size() < kFeedBytes)
                ++failures;
        }
    });
    if (failures > 0)
        throw std::runtime_error("the caching client failed requests");
    return seconds;
}

void BM_FeedGetsOverHttps(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool revalidated = state.range(1) != 0;
    TempDir dir;
    TestHttpServer server(TestCertificateAuthority::shared(), Strictness::record);
    scriptFeeds(server, count);
    auto session = [&] {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        configuration.connectTo = {connectToFor("example.com", server)};
        return std::make_shared<HTTPSession>(configuration);
    }();

    // The program's session outlives a pass: measure it warm (connections, certificate stores),
    // as the floor's handles are after their first request.
    {
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache-warm";
        options.session = session;
        CachingHTTPClient warm(options);
        clientPass(warm, count);
        bareLoop(server, count);
    }

    double clientSeconds = 0;
    double floorSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / ("HTTPCache-" + std::to_string(round++));
        options.session = session;
        CachingHTTPClient client(options);
        if (revalidated) {
            state.PauseTiming();
            clientPass(client, count);  // fills the cache; the timed pass is answered by 304s
            state.ResumeTiming();
        }
        const double seconds = clientPass(client, count);
        state.SetIterationTime(seconds);
        clientSeconds += seconds;
        floorSeconds += bareLoop(server, count);
    }
    state.counters["floor_ms"] = floorSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["client_ms"] = clientSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = clientSeconds / floorSeconds;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FeedGetsOverHttps)
    ->ArgNames({"feeds", "revalidated"})
    ->Args({300, 0})
    ->Args({300, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace feeds

}  // namespace
