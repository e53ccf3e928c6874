// Version comparison is on the scan's hot path: every installed application meets the releases of
// several sources. Reports comparisons per second over a realistic mix of version texts.
#include "QuellmarkCore/versions/AppVersion.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Shapes seen in bundles, appcasts, release tags, casks and web pages.
const std::vector<std::string> kMix = {
    "1.0",
    "1.0.0",
    "2.4.1",
    "10.15.7",
    "3.2.1.4567",
    "v2.1",
    "v1.12.0",
    "1.0b1",
    "1.0rc2",
    "2.0 beta 3",
    "2.0.0-rc.1",
    "1.0-alpha",
    "5.2 (1234)",
    "1.0 (Build 5A12)",
    "1.2.3+45",
    "1.2.3-abc1234",
    "1.2.3 commit abc1234",
    "2023-1.2.3-20230415",
    "20240315",
    "20240315.1",
    "2024.1",
    "1.4.2,187",
    "Version 7.1",
    "1.0a",
    "4.0.2 Demo",
    "0.0.0",
    "125.0.6422.142",
    "6.1.3-2",
    "1.2.3-beta-abc1234-x",
    "3.0 Beta",
    "1.\u0662",  // a digit of another script now and then
    "2.0 \u03B2",
};

void BM_CompareMix(benchmark::State& state) {
    std::size_t i = 0;
    std::size_t j = 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quellmark::AppVersion::compare(kMix[i], kMix[j]));
        i = (i + 1) % kMix.size();
        if (i == 0) {
            j = (j + 1) % kMix.size();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = comparisons per second");
}
BENCHMARK(BM_CompareMix);

void BM_ComparePlainDotted(benchmark::State& state) {
    const std::string a = "12.4.1";
    const std::string b = "12.4.10";
    for (auto _ : state) {
        benchmark::DoNotOptimize(quellmark::AppVersion::compare(a, b));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComparePlainDotted);

}  // namespace
