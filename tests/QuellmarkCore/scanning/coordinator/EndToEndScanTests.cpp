// A full pass over real parts: application bundles in a fixture Mac, read by the scanner's
// listing, checked by the resolver against appcast feeds served over loopback HTTPS, and stored
// by the coordinator in a real "scan.json".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/coordinator/AppScannerListing.hpp"
#include "QuellmarkCore/scanning/coordinator/ResolverResolving.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanProgressTracker.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace quellmark {
namespace {

using namespace quellmark::testing;
using Path = std::filesystem::path;
using Kind = ScanResult::StoredStatus::Kind;

std::string appcast(const std::string& build, const std::string& version) {
    return R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><sparkle:version>)" +
           build + "</sparkle:version><sparkle:shortVersionString>" + version +
           R"(</sparkle:shortVersionString>
<enclosure url="https://cdn.example.com/App-)" +
           version + R"(.zip" length="10"/></item>
</channel></rss>)";
}

Path feedApp(const Path& folder, const std::string& name, const std::string& version,
             const std::string& build, const std::string& feed) {
    return BundleBuilder(name)
        .info({{"CFBundleIdentifier", "com.example." + name},
               {"CFBundleName", name},
               {"CFBundleExecutable", name},
               {"CFBundleShortVersionString", version},
               {"CFBundleVersion", build},
               {"SUFeedURL", feed}})
        .file("Contents/Frameworks/Sparkle.framework/Sparkle", "")
        .build(folder);
}

class EndToEndScan : public ::testing::Test {
  protected:
    TempDir dir;
    Path root = std::filesystem::canonical(dir.path());
    TempDir support;
    TestHttpServer server{TestCertificateAuthority::shared()};

    EndToEndScan() { paths::setRootForTesting(root); }
    ~EndToEndScan() override { paths::setRootForTesting(std::nullopt); }

    std::shared_ptr<CachingHTTPClient> client() {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        configuration.connectTo = {connectToFor("feeds.example.com", server)};
        CachingHTTPClient::Options options;
        options.cacheDirectory = support / "HTTPCache";
        options.session = std::make_shared<HTTPSession>(configuration);
        return std::make_shared<CachingHTTPClient>(options);
    }

    std::unique_ptr<ScanCoordinator> coordinator() {
        auto sparkle = std::make_shared<SparkleSource>(client(), "14.0", "arm64",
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

std::map<std::string, ScanResult::StoredStatus> statusByID(const ScanResult& scan) {
    std::map<std::string, ScanResult::StoredStatus> rows;
    for (const auto& row : scan.statuses) {
        rows.emplace(row.app.id, row);
    }
    return rows;
}

// "scan.json" holds a time as a double of seconds since 2001, which at present dates is coarser
// than the clock's nanoseconds (about a tenth of a microsecond). These round the pass's times as
// the file does, by date arithmetic rather than through the coder, so a field the coder loses
// still shows as a difference.
Date atFilePrecision(Date date) {
    return dates::fromSecondsSinceReferenceDate(dates::secondsSinceReferenceDate(date));
}

void roundToFilePrecision(std::optional<Date>& date) {
    if (date) {
        *date = atFilePrecision(*date);
    }
}

ScanResult atFilePrecision(ScanResult scan) {
    scan.scannedAt = atFilePrecision(scan.scannedAt);
    for (auto& row : scan.statuses) {
        roundToFilePrecision(row.rereadAt);
        if (row.update) {
            auto& update = row.update.edit();
            roundToFilePrecision(update.release.storeReleasedAt);
            roundToFilePrecision(update.release.sourceLatestReleaseDate);
            roundToFilePrecision(update.release.publishedAt);
            roundToFilePrecision(update.release.sourceConfirmedAt);
            if (update.refusal) {
                roundToFilePrecision(update.refusal->judgedAt);
            }
        }
        if (row.sourceReports) {
            for (auto& report : *row.sourceReports) {
                roundToFilePrecision(report.latestReleaseDate);
                roundToFilePrecision(report.sourceConfirmedAt);
            }
        }
    }
    return scan;
}

TEST_F(EndToEndScan, AFullPassChecksEveryFeedAndStoresTheRows) {
    const Path applications = root / "Applications";
    feedApp(applications, "Alpha", "1.0", "100", "https://feeds.example.com/alpha.xml");
    feedApp(applications, "Beta", "2.1", "210", "https://feeds.example.com/beta.xml");
    feedApp(applications, "Gamma", "3.0", "300", "https://feeds.example.com/gamma.xml");
    server.get("/alpha.xml").body(appcast("210", "2.1"));
    server.get("/beta.xml").body(appcast("210", "2.1"));
    server.get("/gamma.xml").status(500);

    const auto scan = coordinator()->refresh();

    const auto rows = statusByID(scan);
    ASSERT_EQ(rows.size(), 3u);
    const auto& alpha = rows.at("com.example.Alpha");
    EXPECT_EQ(alpha.kind, Kind::updateAvailable);
    ASSERT_TRUE(alpha.update.has_value());
    EXPECT_EQ(alpha.update->release.latestVersion, "2.1");
    EXPECT_EQ(alpha.resolvedBy, UpdateChannel::sparkle);
    EXPECT_EQ(rows.at("com.example.Beta").kind, Kind::upToDate);
    const auto& gamma = rows.at("com.example.Gamma");
    EXPECT_EQ(gamma.kind, Kind::checkFailed);
    EXPECT_FALSE(gamma.failedSources.empty()) << "the failing feed is named";
    EXPECT_GE(scan.revision, 1);

    // What was stored is the pass's result whole, times at the file's own precision.
    std::ifstream file(support / "scan.json");
    ASSERT_TRUE(file) << "scan.json was written";
    const auto stored = nlohmann::json::parse(file).get<ScanResult>();
    const ScanResult expected = atFilePrecision(scan);
    EXPECT_EQ(stored.scannedAt, expected.scannedAt);
    EXPECT_EQ(stored.revision, expected.revision);
    EXPECT_EQ(stored.homebrew, expected.homebrew);
    EXPECT_EQ(stored.homebrewProblem, expected.homebrewProblem);
    ASSERT_EQ(stored.statuses.size(), expected.statuses.size());
    for (std::size_t i = 0; i < expected.statuses.size(); ++i) {
        EXPECT_EQ(stored.statuses[i], expected.statuses[i])
            << "row " << expected.statuses[i].app.id << " as stored:\n"
            << nlohmann::json(stored.statuses[i]).dump() << "\nas the pass gave it:\n"
            << nlohmann::json(expected.statuses[i]).dump();
    }
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored, scan) << "the pass gives the scan exactly as the file holds it";
}

TEST_F(EndToEndScan, AMalformedFeedIsAFailedCheck) {
    feedApp(root / "Applications", "Delta", "1.0", "100", "https://feeds.example.com/delta.xml");
    server.get("/delta.xml").body("<rss><channel><item>");

    const auto rows = statusByID(coordinator()->refresh());

    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at("com.example.Delta").kind, Kind::checkFailed);
}

// The listing adapter: the Caskroom reader's facts reach both the listing and the per-bundle
// look-up, keyed by the bundle's canonical path; an empty or failing reader marks nothing.
TEST_F(EndToEndScan, AdapterListingCarriesCaskroomFacts) {
    const Path bundle = feedApp(root / "Applications", "Alpha", "1.0", "100",
                                "https://feeds.example.com/alpha.xml");
    HomebrewInstallation casks;
    casks.tokensByPath[bundle.string()] = "alpha";
    casks.versionsByPath[bundle.string()] = "1.0";

    AppScannerListing withCasks([&] { return std::optional(casks); });
    const auto listed = withCasks.list({root / "Applications"}, {});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].homebrewToken, "alpha");
    EXPECT_EQ(withCasks.caskroom(bundle),
              (ScanListing::CaskroomEntry{std::string("alpha"), std::string("1.0")}));
    EXPECT_EQ(withCasks.caskroom(root / "Applications/Other.app"), ScanListing::CaskroomEntry{});
    const auto read = withCasks.read(bundle);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->bundleID, "com.example.Alpha");
    EXPECT_EQ(withCasks.read(root / "Applications/Missing.app"), std::nullopt);

    AppScannerListing failing([]() -> std::optional<HomebrewInstallation> {
        throw std::runtime_error("unreadable receipts");
    });
    const auto plain = failing.list({root / "Applications"}, {});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].homebrewToken);
    EXPECT_EQ(AppScannerListing(AppScannerListing::CaskroomReader{}).caskroom(bundle),
              ScanListing::CaskroomEntry{});
}

// By default the adapter reads the Caskroom inside the platform root afresh at each call.
TEST_F(EndToEndScan, AdapterReadsTheCaskroomByDefault) {
    const Path bundle = feedApp(root / "Applications", "Alpha", "1.0", "100",
                                "https://feeds.example.com/alpha.xml");
    AppScannerListing listing;
    EXPECT_EQ(listing.caskroom(bundle), ScanListing::CaskroomEntry{});

    const Path versionFolder = root / "usr/local/Caskroom/alpha/1.0,100";
    std::filesystem::create_directories(versionFolder);
    std::filesystem::create_directory_symlink(bundle, versionFolder / "Alpha.app");
    dir.write("usr/local/Caskroom/alpha/.metadata/INSTALL_RECEIPT.json",
              R"({"source": {"tap": "acme/tools"}})");

    const auto listed = listing.list({root / "Applications"}, {});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].homebrewToken, "acme/tools/alpha");
    EXPECT_EQ(listed[0].homebrewVersion, "1.0,100");
    EXPECT_EQ(listing.caskroom(bundle), (ScanListing::CaskroomEntry{std::string("acme/tools/alpha"),
                                                                    std::string("1.0,100")}));
}

}  // namespace
}  // namespace quellmark
