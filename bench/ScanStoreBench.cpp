// Storing the scan of a full pass: what the caller waits for between the last check and the
// result (encoding, writing "scan.json" over the one before, keeping it as the stored scan), and
// a later reading of the stored scan. Rows carry an offered release and a source report each, as
// rows of a pass do.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using namespace quellmark;
using Kind = ScanResult::StoredStatus::Kind;

ScanResult passOf(int apps) {
    ScanResult scan;
    scan.scannedAt = std::chrono::system_clock::now();
    for (int i = 0; i < apps; ++i) {
        ScanResult::StoredStatus row;
        row.app.name = "App " + std::to_string(i);
        row.app.id = row.app.bundleID = "com.example.bench" + std::to_string(i);
        row.app.path = Url::fileUrl("/Applications/App " + std::to_string(i) + ".app");
        row.app.shortVersion = "1." + std::to_string(i % 9);
        row.app.buildVersion = std::to_string(100 + i);
        row.app.sparkleFeedURL = Url::parse("https://feeds.example.com/app" + std::to_string(i));
        row.kind = Kind::updateAvailable;
        row.resolvedBy = UpdateChannel::sparkle;
        RemoteRelease release;
        release.latestVersion = "2.0";
        release.downloadURL = Url::parse("https://cdn.example.com/App" + std::to_string(i) + ".zip");
        release.publishedAt = scan.scannedAt - std::chrono::hours(24 * (i % 30));
        release.releaseNotesText = "<ul><li>Fixes and improvements.</li></ul>";
        row.update.emplace(row.app, UpdateChannel::sparkle, release);
        SourceReport report;
        report.channel = UpdateChannel::sparkle;
        report.outcome = SourceReport::Outcome::Version{"2.0"};
        report.latestReleaseDate = release.publishedAt;
        row.sourceReports = std::vector<SourceReport>{report};
        scan.statuses.push_back(std::move(row));
    }
    return scan;
}

void BM_StoreScan(benchmark::State& state) {
    const auto apps = static_cast<int>(state.range(0));
    quellmark::testing::TempDir folder;
    ScanStore store(folder / "scan.json");
    const ScanResult pass = passOf(apps);
    ScanStore::Shared previous = store.persist(pass, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        ScanResult next = pass;  // the pass's own result, which the caller hands over
        state.ResumeTiming();
        previous = store.persist(std::move(next), previous);
    }
    state.SetItemsProcessed(state.iterations() * apps);
}
BENCHMARK(BM_StoreScan)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
