// Reading a few hundred application bundles of the usual mixes (plain, Sparkle, signed Developer
// ID, App Store copies with receipts, ad hoc), against merely reading and parsing their Info.plist
// files: the difference is what the rest of a bundle reading costs. The signature memo is warm
// after the first pass, as it is in every scan after the first.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/CodeSigningFixtures.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using namespace quellmark;
using namespace quellmark::testing;

constexpr int kBundles = 300;
constexpr std::int32_t kArm64 = 0x0100000C;

struct Fixtures {
    TempDir dir;
    SigningChain chain{{kDeveloperIdIntermediateMarker}, {kDeveloperIdLeafMarker}};
    std::vector<std::filesystem::path> bundles;

    Fixtures() {
        const std::string signedBinary = signedExecutable(
            codeSignatureBlob(CodeSignatureSpec().withTeam("TEAM1").signedBy(chain)));
        const std::string adHoc =
            signedExecutable(codeSignatureBlob(CodeSignatureSpec().withFlags(2)));
        const std::string receipt =
            chain.signEmbedding(der(0x31, receiptAttribute(16, derInteger(123456))));
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = "App" + std::to_string(i);
            BundleBuilder builder(name);
            builder.format(i % 2 == 0 ? PlistFormat::xml : PlistFormat::binary)
                .set("CFBundleIdentifier", "com.example.bench" + std::to_string(i))
                .set("CFBundleName", name)
                .set("CFBundleShortVersionString", "1." + std::to_string(i))
                .set("CFBundleVersion", std::to_string(100 + i))
                .set("CFBundleExecutable", name)
                .set("LSMinimumSystemVersion", "11.0")
                .set("NSHumanReadableCopyright", "Copyright Example Ltd");
            switch (i % 4) {
                case 0:
                    builder.executable(name, signedBinary);
                    break;
                case 1:
                    builder.executable(name, signedBinary)
                        .set("SUFeedURL", "https://example.com/appcast.xml")
                        .file("Contents/Frameworks/Sparkle.framework/Sparkle", "x");
                    break;
                case 2:
                    builder.executable(name, signedBinary).receipt(receipt);
                    break;
                default:
                    builder.executable(name, adHoc);
                    break;
            }
            bundles.push_back(builder.build(dir / "Applications"));
        }
    }
};

const Fixtures& fixtures() {
    static const Fixtures instance;
    return instance;
}

void BM_ReadBundle(benchmark::State& state) {
    const auto& f = fixtures();
    const auto probes = AppScanner::SigningProbes::standard();
    const auto support = f.dir / "Support";
    for (auto _ : state) {
        for (const auto& bundle : f.bundles) {
            auto app = AppScanner::readBundle(bundle, support, kArm64, probes);
            benchmark::DoNotOptimize(app);
        }
    }
    state.counters["bundles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBundles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadBundle)->Unit(benchmark::kMillisecond);

// Only the signature questions a reading asks of these bundles (direct distribution and
// TestFlight where there is a receipt, the remembered identity elsewhere), after the Info.plist
// parse every reading does: with the probes of one reading, which share one decoding (arg 1),
// and with probes that read afresh for every question (arg 0).
void BM_SignatureQuestions(benchmark::State& state) {
    const auto& f = fixtures();
    const auto probes = AppScanner::SigningProbes::standard();
    const bool shared = state.range(0) == 1;
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.bundles.size(); ++i) {
            const auto& bundle = f.bundles[i];
            const auto info = plist::readDictionary(bundle / "Contents" / "Info.plist");
            const auto one = shared ? probes.forOneReading(bundle, &*info) : probes;
            int answers = 0;
            if (i % 4 == 2) {
                answers += one.signedForDirectDistribution(bundle);
                answers += one.signedByTestFlight(bundle);
            } else {
                answers += one.hasNoSigningIdentity(bundle);
                answers += one.signedForDevelopment(bundle);
            }
            benchmark::DoNotOptimize(answers);
        }
    }
    state.counters["bundles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBundles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SignatureQuestions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_InfoPlistOnly(benchmark::State& state) {
    const auto& f = fixtures();
    for (auto _ : state) {
        for (const auto& bundle : f.bundles) {
            auto info = plist::readDictionary(bundle / "Contents" / "Info.plist");
            benchmark::DoNotOptimize(info);
        }
    }
    state.counters["bundles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBundles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InfoPlistOnly)->Unit(benchmark::kMillisecond);

}  // namespace
