// Reading a few hundred application bundles of the usual mixes (plain, Sparkle, signed Developer
// ID, App Store copies with receipts, ad hoc), against merely reading and parsing their Info.plist
// files: the difference is what the rest of a bundle reading costs. Every bundle carries a
// signature and receipt of its own, as on a real Mac. The memos are warm after the first pass,
// as they are in every scan after the first; the signature questions are also measured as a
// first scan meets them.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/platform/StaticCodeSignature.hpp"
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
    // Each bundle's path with links resolved, as the listing hands it to the reading (it resolves
    // each folder once per walk).
    std::vector<std::filesystem::path> realPaths;

    Fixtures() {
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = "App" + std::to_string(i);
            const std::string identifier = "com.example.bench" + std::to_string(i);
            const std::string signedBinary = signedExecutable(codeSignatureBlob(
                CodeSignatureSpec().withIdentifier(identifier).withTeam("TEAM1").signedBy(chain)));
            BundleBuilder builder(name);
            builder.format(i % 2 == 0 ? PlistFormat::xml : PlistFormat::binary)
                .set("CFBundleIdentifier", identifier)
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
                    builder.executable(name, signedBinary)
                        .receipt(chain.signEmbedding(
                            der(0x31, receiptAttribute(16, derInteger(100000 + i)))));
                    break;
                default:
                    builder.executable(
                        name, signedExecutable(codeSignatureBlob(
                                  CodeSignatureSpec().withIdentifier(identifier).withFlags(2))));
                    break;
            }
            bundles.push_back(builder.build(dir / "Applications"));
            realPaths.push_back(std::filesystem::canonical(bundles.back()));
        }
    }
};

const Fixtures& fixtures() {
    static const Fixtures instance;
    return instance;
}

// Arg 0: the reading resolves each bundle's links itself; arg 1: it is given the resolved path,
// as the listing gives it.
void BM_ReadBundle(benchmark::State& state) {
    const auto& f = fixtures();
    const bool asListed = state.range(0) == 1;
    const auto probes = AppScanner::SigningProbes::standard();
    const auto support = f.dir / "Support";
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.bundles.size(); ++i) {
            auto app =
                AppScanner::readBundle(f.bundles[i], support, kArm64, probes,
                                       asListed ? std::optional(f.realPaths[i]) : std::nullopt);
            benchmark::DoNotOptimize(app);
        }
    }
    state.counters["bundles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBundles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadBundle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Only the signature questions a reading asks of these bundles (direct distribution and
// TestFlight where there is a receipt, the remembered identity elsewhere), with the probes of one
// reading, after the Info.plist parse every reading does. Arg 0: a first scan, which decodes every
// signature; arg 1: a later scan, which meets only signatures decoded before.
void BM_SignatureQuestions(benchmark::State& state) {
    const auto& f = fixtures();
    const bool later = state.range(0) == 1;
    const StaticCodeSignatureReader laterReader;
    StoreReceipt::IdentityMemo laterMemo;
    for (auto _ : state) {
        const StaticCodeSignatureReader firstReader;
        StoreReceipt::IdentityMemo firstMemo;
        const auto probes = AppScanner::SigningProbes::withReader(later ? laterReader : firstReader,
                                                                  later ? laterMemo : firstMemo);
        for (std::size_t i = 0; i < f.bundles.size(); ++i) {
            const auto& bundle = f.bundles[i];
            const auto info = plist::readDictionary(bundle / "Contents" / "Info.plist");
            const auto one = probes.forOneReading(bundle, &*info);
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
