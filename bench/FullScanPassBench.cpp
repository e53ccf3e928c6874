// A full scan pass over real parts, against the bare I/O it cannot avoid.
//
// `FullScanPassOverHttps/N`: N fixture applications with Sparkle feeds on disk, read by the
// scanner's listing, checked by the resolver with the real Sparkle source through the caching
// client (its cache in a folder on disk), feeds served over loopback HTTPS by the test harness's
// server, and the coordinator storing "scan.json". Every iteration starts with an empty HTTP
// cache, so every feed is fetched whole.
// `FullScanPassOverHttpsRevalidated/N`: the same pass with the cache kept, so the server answers
// each feed with 304 Not Modified.
// `FullScanPassFloor/N`: the floor, in the same binary over the same files and server: reading
// and parsing every Info.plist with libplist and fetching every feed in a bare libcurl loop (one
// handle, so one connection and one TLS session throughout).
//
// Each pass reports "peak RSS MB", the process's high-water mark so far (run the 3,000
// applications case alone to read it for that pass). The CPU column is the whole process's
// processor time (every worker thread, and the in-process server, which the floor shares), so the
// two cases compare what a pass costs a laptop's battery as well as how long it takes.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <plist/plist.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/coordinator/AppScannerListing.hpp"
#include "QuellmarkCore/scanning/coordinator/ResolverResolving.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanProgressTracker.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace {

using namespace quellmark;
using namespace quellmark::testing;
using Path = std::filesystem::path;

constexpr const char* kFeedHost = "feeds.example.com";

/// A feed of a few releases, as small applications publish them.
std::string appcast(int app) {
    std::string items;
    for (int release = 0; release < 4; ++release) {
        const std::string version = "2." + std::to_string(release);
        const std::string build = std::to_string(200 + release);
        items += "<item><title>Version " + version + "</title>"
                 "<pubDate>Mon, 0" + std::to_string(release + 1) +
                 " Apr 2024 10:00:00 +0000</pubDate>"
                 "<sparkle:version>" + build + "</sparkle:version>"
                 "<sparkle:shortVersionString>" + version + "</sparkle:shortVersionString>"
                 "<sparkle:minimumSystemVersion>11.0</sparkle:minimumSystemVersion>"
                 "<description><![CDATA[<ul><li>Fixes and improvements.</li></ul>]]></description>"
                 "<enclosure url=\"https://cdn.example.com/App" + std::to_string(app) + "-" +
                 version + ".zip\" length=\"1048576\" type=\"application/octet-stream\" "
                 "sparkle:edSignature=\"c2lnbmF0dXJl\"/></item>\n";
    }
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuszewski.com/xml-namespaces/sparkle"><channel>
<title>App )" + std::to_string(app) + "</title>\n" + items + "</channel></rss>\n";
}

std::string feedPath(int app) {
    return "/app" + std::to_string(app) + ".xml";
}

/// A fixture Mac with `apps` applications and a server that answers their feeds, with entity
/// tags, and 304 to a request that presents the current tag.
struct Fixture {
    TempDir dir;
    Path root = std::filesystem::canonical(dir.path());
    TempDir support;
    TestHttpServer server{TestCertificateAuthority::shared(), Strictness::record};
    std::vector<Path> infoPlists;
    std::vector<std::string> feeds;
    std::atomic<int> notModified{0};

    explicit Fixture(int apps) {
        const Path applications = root / "Applications";
        for (int i = 0; i < apps; ++i) {
            const std::string name = "App" + std::to_string(i);
            const std::string feed = std::string("https://") + kFeedHost + feedPath(i);
            const Path bundle =
                BundleBuilder(name)
                    .format(i % 2 == 0 ? PlistFormat::xml : PlistFormat::binary)
                    .info({{"CFBundleIdentifier", "com.example.bench" + std::to_string(i)},
                           {"CFBundleName", name},
                           {"CFBundleExecutable", name},
                           {"CFBundleShortVersionString", "2." + std::to_string(i % 4)},
                           {"CFBundleVersion", std::to_string(200 + i % 4)},
                           {"LSMinimumSystemVersion", "11.0"},
                           {"SUFeedURL", feed}})
                    .file("Contents/Frameworks/Sparkle.framework/Sparkle", "x")
                    .build(applications);
            infoPlists.push_back(bundle / "Contents" / "Info.plist");
            feeds.push_back(feed);
            const std::string tag = "\"feed-" + std::to_string(i) + "\"";
            server.get(feedPath(i)).handler(
                [this, body = appcast(i), tag](const RecordedRequest& request, HttpReply& reply) {
                    reply.setHeader("ETag", tag);
                    reply.setHeader("Content-Type", "application/rss+xml");
                    if (request.header("If-None-Match") == tag) {
                        reply.status = 304;
                        ++notModified;
                        return;
                    }
                    reply.body = body;
                });
        }
    }

    Path httpCache() const { return support / "HTTPCache"; }

    std::unique_ptr<ScanCoordinator> coordinator() const {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        configuration.connectTo = {connectToFor(kFeedHost, server)};
        CachingHTTPClient::Options options;
        options.cacheDirectory = httpCache();
        options.session = std::make_shared<HTTPSession>(configuration);
        auto client = std::make_shared<CachingHTTPClient>(options);
        auto sparkle = std::make_shared<SparkleSource>(client, "14.0", "arm64",
                                                       SourceChannelPreference::stable);
        UpdateResolver resolver;
        resolver.sources =
            ResolverSources::ordered(nullptr, sparkle, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        resolver.architecture = "arm64";

        ScanCoordinator::Dependencies dependencies;
        dependencies.directories = {paths::rooted("/Applications")};
        dependencies.resolver = std::make_shared<ResolverResolving>(std::move(resolver));
        dependencies.listing = std::make_shared<AppScannerListing>();
        dependencies.cacheFile = support / "scan.json";
        dependencies.progress = std::make_shared<ScanProgressTracker>(Clock::system());
        return std::make_unique<ScanCoordinator>(std::move(dependencies));
    }
};

/// Points every absolute macOS path into the fixture for as long as it lives.
struct Rooted {
    explicit Rooted(const Path& root) { paths::setRootForTesting(root); }
    ~Rooted() { paths::setRootForTesting(std::nullopt); }
    Rooted(const Rooted&) = delete;
    Rooted& operator=(const Rooted&) = delete;
};

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

/// Every application answered; otherwise the benchmark is marked failed.
bool allAnswered(benchmark::State& state, const ScanResult& scan, int apps) {
    int answered = 0;
    for (const auto& row : scan.statuses) {
        answered += row.kind == ScanResult::StoredStatus::Kind::upToDate ||
                    row.kind == ScanResult::StoredStatus::Kind::updateAvailable;
    }
    if (answered != apps) {
        state.SkipWithError(("only " + std::to_string(answered) + " of " + std::to_string(apps) +
                             " applications answered")
                                .c_str());
        return false;
    }
    return true;
}

void report(benchmark::State& state, int apps) {
    state.SetItemsProcessed(state.iterations() * apps);
    state.counters["peak RSS MB"] = peakResidentMegabytes();
}

void FullScanPassOverHttps(benchmark::State& state) {
    const auto apps = static_cast<int>(state.range(0));
    Fixture fixture(apps);
    Rooted rooted(fixture.root);
    const auto coordinator = fixture.coordinator();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(fixture.httpCache());
        std::filesystem::create_directories(fixture.httpCache());
        state.ResumeTiming();
        const auto scan = coordinator->refresh();
        state.PauseTiming();
        if (!allAnswered(state, scan, apps)) {
            break;
        }
        state.ResumeTiming();
    }
    report(state, apps);
}
BENCHMARK(FullScanPassOverHttps)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void FullScanPassOverHttpsRevalidated(benchmark::State& state) {
    const auto apps = static_cast<int>(state.range(0));
    Fixture fixture(apps);
    Rooted rooted(fixture.root);
    const auto coordinator = fixture.coordinator();
    coordinator->refresh();  // fills the cache
    const int before = fixture.notModified;
    for (auto _ : state) {
        const auto scan = coordinator->refresh();
        state.PauseTiming();
        if (!allAnswered(state, scan, apps)) {
            break;
        }
        state.ResumeTiming();
    }
    if (!state.error_occurred() && fixture.notModified - before != apps * static_cast<int>(state.iterations())) {
        state.SkipWithError("not every feed was answered 304");
    }
    report(state, apps);
}
BENCHMARK(FullScanPassOverHttpsRevalidated)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

size_t collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

void FullScanPassFloor(benchmark::State& state) {
    const auto apps = static_cast<int>(state.range(0));
    Fixture fixture(apps);
    const std::string ca = TestCertificateAuthority::shared().caFile().string();
    curl_slist* connectTo = curl_slist_append(nullptr, connectToFor(kFeedHost, fixture.server).c_str());
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    bool failed = false;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int i = 0; i < apps && !failed; ++i) {
            std::ifstream file(fixture.infoPlists[static_cast<std::size_t>(i)], std::ios::binary);
            const std::string plistBytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
            plist_t info = nullptr;
            plist_from_memory(plistBytes.data(), static_cast<uint32_t>(plistBytes.size()), &info);
            if (info == nullptr) {
                state.SkipWithError("an Info.plist did not parse");
                failed = true;
            }
            plist_free(info);

            body.clear();
            curl_easy_setopt(curl, CURLOPT_URL, fixture.feeds[static_cast<std::size_t>(i)].c_str());
            long status = 0;
            if (curl_easy_perform(curl) != CURLE_OK ||
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                status != 200) {
                state.SkipWithError("a feed fetch failed");
                failed = true;
            }
            bytes += body.size();
        }
        benchmark::DoNotOptimize(bytes);
        if (failed) {
            break;
        }
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(connectTo);
    report(state, apps);
}
BENCHMARK(FullScanPassFloor)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
