// Listing a Mac with several hundred application bundles spread over two scan folders, vendor
// subfolders and a few nested helpers, against reading the same bundles one after another: the
// difference is what the walk costs and what reading on the pool saves.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using namespace quellmark;
using namespace quellmark::testing;

constexpr int kBundles = 400;

struct Tree {
    TempDir dir;
    std::filesystem::path root = std::filesystem::canonical(dir.path());
    std::vector<std::filesystem::path> folders{root / "Applications",
                                               root / "Users/me/Applications"};
    std::vector<std::filesystem::path> bundles;

    Tree() {
        paths::setRootForTesting(root);
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = "App" + std::to_string(i);
            // A quarter in vendor folders two levels down, every tenth in the home folder.
            std::filesystem::path folder = folders[i % 10 == 0 ? 1 : 0];
            if (i % 4 == 1) {
                folder /= "Vendor" + std::to_string(i % 7) + "/Suite";
            }
            BundleBuilder builder(name);
            builder.set("CFBundleIdentifier", "com.example.bench" + std::to_string(i))
                .set("CFBundleName", name)
                .set("CFBundleShortVersionString", "1." + std::to_string(i))
                .set("CFBundleVersion", std::to_string(100 + i))
                .file("Contents/Resources/en.lproj/Localizable.strings", "\"a\" = \"b\";")
                .file("Contents/Frameworks/Kit.framework/Versions/A/Kit", "kit");
            if (i % 5 == 0) {
                builder.nested("Contents/Library/LoginItems",
                               BundleBuilder(name + " Helper")
                                   .set("CFBundleIdentifier",
                                        "com.example.bench" + std::to_string(i) + ".helper"));
            }
            bundles.push_back(builder.build(folder));
        }
    }
    ~Tree() { paths::setRootForTesting(std::nullopt); }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void BM_ScanListing(benchmark::State& state) {
    auto& t = tree();
    for (auto _ : state) {
        auto apps = AppScanner::scan(t.folders, {}, std::nullopt);
        benchmark::DoNotOptimize(apps);
    }
    state.counters["bundles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBundles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadEachBundleInTurn(benchmark::State& state) {
    auto& t = tree();
    const auto probes = AppScanner::SigningProbes::standard();
    const auto support = SelfUpdatedVersion::defaultApplicationSupport();
    const auto cpu = PayloadArchitecture::runningNative();
    for (auto _ : state) {
        for (const auto& bundle : t.bundles) {
            auto app = AppScanner::readBundle(bundle, support, cpu, probes);
            benchmark::DoNotOptimize(app);
        }
    }
    state.counters["bundles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBundles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadEachBundleInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
