// Cache hits of the caching HTTP client: answers served from disk without a request (the GitHub
// API shortcut), and answers revalidated with a 304 from a loopback server. The revalidation runs
// over plain HTTP: the test server closes a connection every few requests, and its TLS handshakes
// would measure the server rather than the client.

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <benchmark/benchmark.h>

#include <stdexcept>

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

}  // namespace
