// Updating a large application (about 200 MB in 3,300 files: a 48 MB binary, four frameworks
// with version links, thousands of small resources; a deflate zip of about a third of that) on a
// file system that cannot clone, through the real unpack (the screened extractor), the trust
// verdict over the signature tools and the real install step (backup, staging, checks, journal,
// renames; the backups lie on the applications' volume, so the replaced copy becomes the backup by
// a rename), against the plain floor measured in the same iteration: `unzip` into a temporary
// folder, `cp -a` of the old copy as its backup and two renames.
//
// Each repetition is one update from 1.0 to 2.0 with the old copy put back between repetitions
// (untimed); the two are run in alternating order so neither always meets the warmer cache. The
// clone memory is forgotten before each update, as in a newly started program. Counters, in
// seconds: the program's `unpack_verify`, `backup_tool` (the archive tool), `staging_tool` (the
// copy of the new bundle), `discard` (removing the replaced copy where it is not the backup),
// `verdicts`, `tools` (every child tool), `install` (the whole install step) and `total`; the
// floor's `ref_unzip`,
// `ref_copy`, `ref_renames` and `ref_total`; `ratio` is total over ref_total. The floor keeps the
// replaced copy; `ref_discard` is its removal measured after the floor (not in ref_total), and
// `ratio_both_discard` compares the program with the floor plus that removal.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/install/CloneSupport.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/ReplacementPolicy.hpp"
#include "QuellmarkCore/installer/Installer.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using namespace quellmark;
using namespace quellmark::testing;
namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr const char* kLargeAppID = "com.example.LargeStudio";
constexpr const char* kLargeAppName = "Studio";
constexpr const char* kLargeTeam = "ABCDE12345";

/// A deterministic stream: about a third of each file is noise, the rest repeats text, so a
/// deflate zip of the bundle takes about a third of its size as real applications do.
class LargeAppBytes {
  public:
    explicit LargeAppBytes(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}

    std::string make(std::size_t size) {
        std::string bytes(size, '\0');
        const std::size_t noisy = size * 31 / 100;
        std::size_t i = 0;
        for (; i + 8 <= noisy; i += 8) {
            const std::uint64_t word = next();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        static constexpr std::string_view kText =
            "localized resource string = \"A sentence of the interface\"; /* note */\n";
        const std::size_t shift = next() % kText.size();
        for (; i < size; ++i) {
            bytes[i] = kText[(i + shift) % kText.size()];
        }
        return bytes;
    }

    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

  private:
    std::uint64_t state_;
};

void writeLargeAppFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// The application of the given version under `folder`: 3,299 files, about 200 MB.
fs::path buildLargeApp(const fs::path& folder, const std::string& version, std::uint64_t seed) {
    const fs::path bundle = BundleBuilder(kLargeAppName)
                                .set("CFBundleIdentifier", std::string(kLargeAppID))
                                .set("CFBundleShortVersionString", version)
                                .set("CFBundleVersion", version)
                                .set("CFBundleExecutable", std::string(kLargeAppName))
                                .build(folder);
    LargeAppBytes bytes(seed);
    const fs::path contents = bundle / "Contents";
    writeLargeAppFile(contents / "MacOS" / kLargeAppName, bytes.make(48'000'000));
    for (int kit = 0; kit < 4; ++kit) {
        const std::string name = "Kit" + std::to_string(kit);
        const fs::path framework = contents / "Frameworks" / (name + ".framework");
        const fs::path versionA = framework / "Versions/A";
        writeLargeAppFile(versionA / name, bytes.make(12'000'000));
        for (int i = 0; i < 150; ++i) {
            writeLargeAppFile(versionA / "Resources" / ("r" + std::to_string(i) + ".nib"),
                              bytes.make(2'000 + (bytes.next() % 12'000)));
        }
        for (int i = 0; i < 50; ++i) {
            writeLargeAppFile(versionA / "Headers" / ("H" + std::to_string(i) + ".h"),
                              bytes.make(1'000 + (bytes.next() % 6'000)));
        }
        fs::create_directory_symlink("A", framework / "Versions/Current");
        fs::create_symlink("Versions/Current/" + name, framework / name);
        fs::create_directory_symlink("Versions/Current/Resources", framework / "Resources");
        fs::create_directory_symlink("Versions/Current/Headers", framework / "Headers");
    }
    for (int i = 0; i < 2'480; ++i) {
        const fs::path place = contents / "Resources" / ("group" + std::to_string(i % 40)) /
                               ("item" + std::to_string(i) + ".png");
        writeLargeAppFile(place, bytes.make(1'000 + (bytes.next() % 34'000)));
    }
    for (int i = 0; i < 12; ++i) {
        writeLargeAppFile(contents / "Resources/Assets" / ("pack" + std::to_string(i) + ".car"),
                          bytes.make(4'500'000));
    }
    return bundle;
}

std::optional<InstalledApp> largeAppRead(const fs::path& bundle, const fs::path& support) {
    return AppScanner::readBundle(bundle, support, PayloadArchitecture::x86_64,
                                  AppScanner::SigningProbes::standard());
}

void runLargeAppCommand(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

std::string largeAppQuoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct LargeAppFixture {
    TempDir dir;
    fs::path apps = dir / "Applications";
    fs::path support = dir / "support";
    fs::path pristine;
    fs::path installed;
    fs::path download = dir / "Studio-2.0.zip";
    FakeMacTools mac{dir.path()};
    std::map<std::string, std::string> trusted;
    std::map<std::string, IdentitySwitch> observed;

    LargeAppFixture() {
        pristine = buildLargeApp(dir / "pristine", "1.0", 1);
        const fs::path release = buildLargeApp(dir / "release", "2.0", 2);
        // The vendor's download: a deflate zip holding the bundle.
        runLargeAppCommand("/usr/bin/bsdtar -c -f " + largeAppQuoted(download) +
                           " --format zip -C " + largeAppQuoted(release.parent_path()) + " -- " +
                           largeAppQuoted(release.filename()));
        fs::remove_all(release.parent_path());
        fs::create_directories(apps);
        installed = apps / pristine.filename();
        // Every copy of the application, wherever it is staged, carries one signature.
        mac.signedCode(dir.path() / ("*" + std::string(kLargeAppName) + ".app"),
                       {.identifier = kLargeAppID, .team = std::string(kLargeTeam)});
        // Gatekeeper accepts each item it is asked about, by the name it was given.
        mac.when(MacTool::spctl, "--assess --type execute*",
                 {.script = "for item; do :; done\n"
                            "printf '%s: accepted\\nsource=Notarized Developer ID\\n' "
                            "\"$item\" >&2\n"});
    }

    TrustDecision verdict(const fs::path& old, const fs::path& candidate,
                          ChildProcessWatch* watch) const {
        return ReplacementPolicy::decide(
            SignatureTools::over(mac.tools(), {}, watch), old, candidate, {trusted, observed},
            [this](const fs::path& bundle) -> std::optional<std::string> {
                auto read = largeAppRead(bundle, support);
                return read ? std::optional<std::string>(read->bundleID) : std::nullopt;
            });
    }

    /// The old copy in place and nothing else of an earlier update.
    void reset() {
        for (const auto& leftover :
             {installed, dir / "work", dir / "ref-tmp", dir / "ref-backup", support}) {
            fs::remove_all(leftover);
        }
        for (const auto& entry : fs::directory_iterator(apps)) {
            fs::remove_all(entry.path());
        }
        runLargeAppCommand("/bin/cp -a " + largeAppQuoted(pristine) + " " +
                           largeAppQuoted(installed));
        fs::create_directories(support);
        // An installed application has long been written out; a copy still being written back
        // would make its removal wait for the disk.
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::syncfs(folder);
            ::close(folder);
        }
    }
};

LargeAppFixture& largeAppFixture() {
    static LargeAppFixture instance;
    return instance;
}

double largeAppSince(std::chrono::steady_clock::time_point start) {
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

struct ProgramTimes {
    double unpackVerify = 0;
    double backupTool = 0;
    double stagingTool = 0;
    double install = 0;
    double total = 0;
    double discard = 0;
    double verdicts = 0;
    double readings = 0;
    double tools = 0;
};

ProgramTimes runProgramUpdate(LargeAppFixture& f) {
    ProgramTimes times;
    InstallerConfig config;
    config.backupDirectory = f.support / "Backups.noindex";
    config.backupFolder = [] { return std::optional<std::string>(); };
    config.scanLocations = [&f] { return std::vector<fs::path>{f.apps}; };
    config.keepBackups = [] { return true; };
    config.isRunning = [](std::string_view) { return false; };
    config.verifyReplacement = [&f, &times](const fs::path& old, const fs::path& candidate,
                                            ChildProcessWatch* watch) {
        const auto start = std::chrono::steady_clock::now();
        auto verdict = f.verdict(old, candidate, watch);
        times.verdicts += largeAppSince(start);
        return verdict;
    };
    config.landedCode = LandedCode::system(SignatureTools::over(f.mac.tools()));
    config.verifyIdentifierChange = [](const fs::path&, const fs::path&, ChildProcessWatch*) {
        return IdentifierChangeVerdict{IdentifierChangeVerdict::Unproven{}};
    };
    config.removeReplacedCopy = [&times](const fs::path& item) {
        const auto start = std::chrono::steady_clock::now();
        InstallerConfig::defaultRemove(item);
        times.discard += largeAppSince(start);
    };
    config.runningOS = [] { return std::string("14.0.0"); };
    config.runningArchitecture = [] { return PayloadArchitecture::x86_64; };
    config.runChild = [&times](const CommandRequest& request, std::stop_token stop) {
        const auto start = std::chrono::steady_clock::now();
        auto result = InstallerConfig::defaultRunChild(request, std::move(stop));
        times.tools += largeAppSince(start);
        const auto& arguments = request.arguments();
        if (request.executable() == fs::path(std::string(Installer::archiveTool))) {
            times.backupTool += largeAppSince(start);
        } else if (!arguments.empty() && arguments.front() == "-a") {
            times.stagingTool += largeAppSince(start);
        }
        return result;
    };
    const fs::path support = f.support;
    Installer installer(
        config,
        {{[support, &times](const fs::path& bundle) -> std::optional<Payload::ReadBundle> {
              const auto start = std::chrono::steady_clock::now();
              auto read = largeAppRead(bundle, support);
              times.readings += largeAppSince(start);
              return read ? std::optional<Payload::ReadBundle>(
                                Payload::ReadBundle{read->id, read->name})
                          : std::nullopt;
          },
          &AppScanner::isCompanionUtility},
         [support, &times](const fs::path& bundle) -> std::optional<Extractor::BundleFacts> {
             const auto start = std::chrono::steady_clock::now();
             auto read = largeAppRead(bundle, support);
             times.readings += largeAppSince(start);
             return read ? std::optional<Extractor::BundleFacts>(Extractor::BundleFacts{
                               read->id, read->shortVersion, read->buildVersion})
                         : std::nullopt;
         }});
    const auto app = largeAppRead(f.installed, f.support);
    if (!app) {
        throw std::runtime_error("the installed copy does not read as an application");
    }

    const auto start = std::chrono::steady_clock::now();
    Extractor::Options options;
    options.readBundle =
        [support](const fs::path& bundle) -> std::optional<Extractor::BundleFacts> {
        auto read = largeAppRead(bundle, support);
        return read ? std::optional<Extractor::BundleFacts>(
                          Extractor::BundleFacts{read->id, read->shortVersion, read->buildVersion})
                    : std::nullopt;
    };
    const auto payload =
        Extractor::extractApp(f.download, f.dir / "work", std::nullopt, &*app, options);
    if (!std::holds_alternative<TrustDecision::Allowed>(
            f.verdict(f.installed, payload.url, nullptr).value)) {
        throw std::runtime_error(
            "the download was refused: " +
            std::to_string(f.verdict(f.installed, payload.url, nullptr).value.index()));
    }
    times.unpackVerify = largeAppSince(start);

    const auto installStart = std::chrono::steady_clock::now();
    InstallStop stop;
    const InstallResult result = installer.install(payload.url, *app, false, std::nullopt, stop);
    times.install = largeAppSince(installStart);
    times.total = largeAppSince(start);
    if (!std::holds_alternative<InstallResult::Installed>(result.value)) {
        throw std::runtime_error("the update did not install");
    }
    return times;
}

struct ReferenceTimes {
    double unzip = 0;
    double copy = 0;
    double renames = 0;
    double total = 0;
    double discard = 0;
};

ReferenceTimes runReferenceUpdate(LargeAppFixture& f) {
    ReferenceTimes times;
    const fs::path temporary = f.dir / "ref-tmp";
    const fs::path backup = f.dir / "ref-backup";
    fs::create_directories(backup);
    const auto start = std::chrono::steady_clock::now();
    runLargeAppCommand("/usr/bin/unzip -q " + largeAppQuoted(f.download) + " -d " +
                       largeAppQuoted(temporary));
    times.unzip = largeAppSince(start);
    auto step = std::chrono::steady_clock::now();
    runLargeAppCommand("/bin/cp -a " + largeAppQuoted(f.installed) + " " +
                       largeAppQuoted(backup / f.installed.filename()));
    times.copy = largeAppSince(step);
    step = std::chrono::steady_clock::now();
    const fs::path aside = f.apps / ".old-Studio.app";
    fs::rename(f.installed, aside);
    fs::rename(temporary / f.installed.filename(), f.installed);
    times.renames = largeAppSince(step);
    times.total = largeAppSince(start);
    // Not part of the floor: what removing the replaced copy costs on this disk right now.
    step = std::chrono::steady_clock::now();
    fs::remove_all(aside);
    times.discard = largeAppSince(step);
    return times;
}

void BM_LargeAppInstall(benchmark::State& state) {
    auto& f = largeAppFixture();
    std::map<std::string, double> sums;
    int runs = 0;
    for (auto _ : state) {
        ProgramTimes program;
        ReferenceTimes reference;
        try {
            const bool referenceFirst = runs % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                f.reset();
                if ((turn == 0) == referenceFirst) {
                    reference = runReferenceUpdate(f);
                } else {
                    // As a newly started program: no volume known yet.
                    CloneSupport::setProbeForTesting(nullptr);
                    program = runProgramUpdate(f);
                }
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        state.SetIterationTime(program.total);
        ++runs;
        sums["unpack_verify"] += program.unpackVerify;
        sums["backup_tool"] += program.backupTool;
        sums["staging_tool"] += program.stagingTool;
        sums["install"] += program.install;
        sums["total"] += program.total;
        sums["verdicts"] += program.verdicts;
        sums["discard"] += program.discard;
        sums["readings"] += program.readings;
        sums["tools"] += program.tools;
        sums["ref_unzip"] += reference.unzip;
        sums["ref_copy"] += reference.copy;
        sums["ref_renames"] += reference.renames;
        sums["ref_total"] += reference.total;
        sums["ref_discard"] += reference.discard;
        sums["ratio"] += program.total / reference.total;
        sums["ratio_both_discard"] += program.total / (reference.total + reference.discard);
    }
    for (const auto& [name, sum] : sums) {
        state.counters[name] = runs > 0 ? sum / runs : 0;
    }
    f.reset();
}
BENCHMARK(BM_LargeAppInstall)
    ->Iterations(1)
    ->Repetitions(std::getenv("LARGE_APP_REPS") ? std::atoi(std::getenv("LARGE_APP_REPS")) : 5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
