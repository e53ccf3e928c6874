// Resolving is done for every installed application on each scan: routing, thirteen sources
// asked at once on the pool, judging and the closing steps. Reports resolutions per second for
// a few hundred applications against sources that answer at once, so the figure measures the
// resolver's own work (task start-up, judging, pruning, choosing), not the network.
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quellmark;

constexpr int kApps = 300;

class InstantSource : public UpdateSource {
  public:
    InstantSource(UpdateChannel channel, int offset) : channel_(channel), offset_(offset) {}
    UpdateChannel channel() const override { return channel_; }
    std::optional<RemoteRelease> latestRelease(const InstalledApp& app, std::stop_token,
                                               const SourceContext& context) override {
        // Sources cover different applications, as they do on a real Mac.
        const auto hash = std::hash<std::string>{}(app.bundleID) + offset_;
        if (hash % 3 == 0) {
            return std::nullopt;
        }
        SourceProvenance::record(context, channel_, "bench");
        RemoteRelease release;
        release.latestVersion = "2." + std::to_string(hash % 7);
        release.downloadURL = Url::parse("https://dl.example.com/" + app.name + ".zip");
        release.sha256 = "0123abcd";
        return release;
    }

  private:
    UpdateChannel channel_;
    int offset_;
};

UpdateResolver benchResolver() {
    using C = UpdateChannel;
    int offset = 0;
    const auto source = [&](C channel) {
        return std::make_shared<InstantSource>(channel, offset++);
    };
    UpdateResolver resolver;
    resolver.sources = ResolverSources::ordered(
        source(C::manual), source(C::sparkle), source(C::sparkle), source(C::microsoftAutoUpdate),
        source(C::sparkle), source(C::sparkle), source(C::selfUpdater), source(C::selfUpdater),
        source(C::curated), source(C::vesk), source(C::electron), source(C::homebrew),
        source(C::github));
    resolver.architecture = "arm64";
    resolver.homebrewForAppsItDidNotInstall = [] { return true; };
    resolver.installedSignature = [](const InstalledApp&, std::stop_token) {
        return SignatureState{};
    };
    return resolver;
}

std::vector<InstalledApp> benchApps() {
    std::vector<InstalledApp> apps;
    for (int i = 0; i < kApps; ++i) {
        InstalledApp app;
        app.name = "App" + std::to_string(i);
        app.id = app.bundleID = "com.example.bench" + std::to_string(i);
        app.path = Url::fileUrl("/Applications/" + app.name + ".app");
        app.shortVersion = "2." + std::to_string(i % 5);
        apps.push_back(std::move(app));
    }
    return apps;
}

void BM_ResolveOneAtATime(benchmark::State& state) {
    const auto resolver = benchResolver();
    const auto apps = benchApps();
    for (auto _ : state) {
        for (const auto& app : apps) {
            auto result = resolver.resolveWithDiagnostics(app, {});
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["resolutions/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kApps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResolveOneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

// As a scan does it: eight applications resolved at once.
void BM_ResolveEightAtOnce(benchmark::State& state) {
    const auto resolver = benchResolver();
    const auto apps = benchApps();
    for (auto _ : state) {
        std::atomic<std::size_t> next = 0;
        std::vector<std::thread> workers;
        for (int worker = 0; worker < 8; ++worker) {
            workers.emplace_back([&] {
                for (auto i = next++; i < apps.size(); i = next++) {
                    auto result = resolver.resolveWithDiagnostics(apps[i], {});
                    benchmark::DoNotOptimize(result);
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }
    state.counters["resolutions/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kApps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResolveEightAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
