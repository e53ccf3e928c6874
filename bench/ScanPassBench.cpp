// A full scan pass over a few hundred applications whose sources answer at once: what the
// coordinator itself costs around the checks (feeding at most eight at a time through the pool,
// progress reports, the name order, writing "scan.json"). Every iteration is a new pass that
// stores over the one before.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "tests/QuellmarkCore/scanning/coordinator/CoordinatorFakes.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using namespace quellmark;
using namespace quellmark::testing;

void BM_FullScanPass(benchmark::State& state) {
    const auto apps = static_cast<int>(state.range(0));
    TempDir folder;
    auto listing = std::make_shared<FakeListing>();
    for (int i = 0; i < apps; ++i) {
        listing->install(app("com.vendor.app" + std::to_string(i), "App " + std::to_string(i)));
    }
    ScanCoordinator::Dependencies dependencies;
    dependencies.directories = {"/Applications"};
    dependencies.resolver = std::make_shared<FakeResolver>();
    dependencies.listing = listing;
    dependencies.cacheFile = folder / "scan.json";
    dependencies.progress = std::make_shared<ScanProgressTracker>();
    ScanCoordinator coordinator(std::move(dependencies));

    for (auto _ : state) {
        benchmark::DoNotOptimize(coordinator.refresh());
    }
    state.SetItemsProcessed(state.iterations() * apps);
    state.SetLabel("applications checked per second");
}
BENCHMARK(BM_FullScanPass)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
