// Fetching one update over loopback HTTPS into its staging folder: the address rule, the proof
// required before anything is touched, the free-space floor before and during the transfer, the
// served name, refused answers, the proofs after the transfer with one fresh transfer for a joined
// body, and a rotated signing key. The volume and the installed signature are injected; the retry
// pause sleeps on a manual clock.

#include "DownloadLoopback.hpp"

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "tests/support/Ed25519Signer.hpp"

#include <atomic>
#include <functional>

namespace quellmark {
namespace {

using testing::HttpReply;
using testing::RecordedRequest;

constexpr const char* kFetchTeam = "ABCDE12345";
constexpr const char* kFetchApp = "com.example.Editor";

// A volume whose free space the test decides, call by call.
class ScriptedDiskSpace final : public DiskSpace {
  public:
    using Answer = std::function<std::optional<std::int64_t>(int call)>;
    explicit ScriptedDiskSpace(Answer answer) : answer_(std::move(answer)) {}
    std::optional<std::int64_t> availableBytes(const std::filesystem::path&) const override {
        return answer_(calls_++);
    }
    int calls() const { return calls_; }

  private:
    Answer answer_;
    mutable std::atomic<int> calls_{0};
};

struct DownloaderFetchTest : testing::DownloadLoopback {
    std::filesystem::path staging = dir / "Staging";
    std::filesystem::path folder = staging / FilesystemKey::component(kFetchApp);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedDiskSpace> disk =
        std::make_shared<ScriptedDiskSpace>([](int) { return std::int64_t{50'000'000'000}; });
    SignatureState installed{SignatureState::Valid{kFetchTeam}};
    std::string body = patterned(300'000);
    double retryPause = 0;

    Downloader downloader(std::int64_t floor = Downloader::defaultMinimumFreeBytes) {
        return Downloader(
            staging, session, floor,
            [this](const std::filesystem::path&, std::stop_token) { return installed; }, {},
            retryPause, DownloadSurroundings{connections, disk, clock});
    }

    AvailableUpdate update(std::string_view address) const {
        AvailableUpdate offer;
        offer.app.id = kFetchApp;
        offer.app.path = Url::fileUrl(dir / "Editor.app");
        offer.release.downloadURL = *Url::parse(address);
        return offer;
    }

    AvailableUpdate provedUpdate(std::string_view address) const {
        auto offer = update(address);
        offer.release.sha256 = digestOf(body);
        return offer;
    }

    std::string digestOf(std::string_view bytes) const {
        const auto scratch = dir / "digest-scratch";
        std::ofstream(scratch, std::ios::binary) << bytes;
        auto digest = Downloader::sha256Hex(scratch);
        std::filesystem::remove(scratch);
        return digest;
    }

    DownloadedArtifact fetch(const AvailableUpdate& offer, Downloader::Progress progress = {}) {
        return downloader().fetch(offer, std::move(progress), {});
    }

    // The error a fetch ends with, as a DownloadError; fails when it ends otherwise.
    std::optional<DownloadError> fetchFailure(const AvailableUpdate& offer,
                                              std::optional<Downloader> with = std::nullopt) {
        try {
            (with ? *with : downloader()).fetch(offer, {}, {});
            ADD_FAILURE() << "the fetch succeeded";
        } catch (const DownloadError& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "unexpected error: " << error.what();
        }
        return std::nullopt;
    }
};

TEST_F(DownloaderFetchTest, AProvedFileLandsInTheApplicationsStagingFolderUnderItsServedName) {
    server.get("/latest")
        .header("Content-Disposition", "attachment; filename=\"../Editor 2.0.zip\"")
        .header("Content-Type", "application/octet-stream")
        .header("ETag", "\"v2\"")
        .body(body)
        .times(1);

    auto offer = provedUpdate("https://example.com/latest");
    offer.release.fileSizeBytes = static_cast<std::int64_t>(body.size());
    std::vector<TransferProgress> reports;
    std::mutex reportsMutex;
    const auto artifact = fetch(offer, [&](const TransferProgress& p) {
        std::lock_guard lock(reportsMutex);
        reports.push_back(p);
    });

    EXPECT_EQ(artifact.fileURL().filePath(), folder / "Editor 2.0.zip");
    EXPECT_EQ(fileText(folder / "Editor 2.0.zip"), body);
    EXPECT_EQ(artifact.format(), ArchiveFormat::zip);
    EXPECT_EQ(artifact.byteCount(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(artifact.sha256(), digestOf(body));
    EXPECT_FALSE(artifact.sharedProof());
    EXPECT_FALSE(artifact.needsRotatedKeyProof());
    EXPECT_FALSE(artifact.unproved());
    ASSERT_TRUE(artifact.served());
    EXPECT_EQ(artifact.served()->contentLength, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(artifact.served()->etag, "\"v2\"");
    EXPECT_EQ(artifact.served()->finalURL, *Url::parse("https://example.com/latest"));

    // Exactly the final file is left, and the working file is gone.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"Editor 2.0.zip"});

    const auto sent = server.requestsTo("GET", "/latest");
    EXPECT_TRUE(sent[0].header("User-Agent")->starts_with("Quellmark/"));
    const auto logged = connections->entries();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].app, kFetchApp);
    EXPECT_EQ(logged[0].route, ConnectionRoute::fixed(ConnectionPurpose::download));
    std::lock_guard lock(reportsMutex);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().total, static_cast<std::int64_t>(body.size()));
}

TEST_F(DownloaderFetchTest, AddressesWithoutAnHttpsFormAreRefusedBeforeAnythingIsSent) {
    for (const char* address : {"http://example.com:8080/Editor.zip", "ftp://example.com/x.zip"}) {
        const auto failure = fetchFailure(provedUpdate(address));
        ASSERT_TRUE(failure) << address;
        EXPECT_EQ(*failure, DownloadError::insecureTransport("example.com", false)) << address;
    }
    auto none = provedUpdate("https://example.com/x");
    none.release.downloadURL.reset();
    EXPECT_EQ(fetchFailure(none), DownloadError::plain(DownloadErrorKind::noDownloadURL));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(staging));
}

TEST_F(DownloaderFetchTest, AnUpgradedAddressThatServesNothingIsInsecureNotABadStatus) {
    server.get("/Editor.zip").status(404).body("not here").times(2);
    EXPECT_EQ(fetchFailure(provedUpdate("http://example.com/Editor.zip")),
              DownloadError::insecureTransport("example.com", true));
    EXPECT_EQ(fetchFailure(provedUpdate("https://example.com/Editor.zip")),
              DownloadError::badStatus(404));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(DownloaderFetchTest, WebPagesAndUnusableNamesAreRefusedAndTheFolderRemoved) {
    struct Case {
        const char* path;
        std::vector<std::pair<std::string, std::string>> headers;
        bool accepted;
    };
    const Case cases[] = {
        {"/page", {{"Content-Type", "text/html; charset=utf-8"}}, false},
        {"/json", {{"Content-Type", "Application/JSON"}}, false},
        {"/xml", {{"Content-Type", "application/xml"}}, false},
        {"/dotdot", {{"Content-Disposition", "attachment; filename=\"..\""}}, false},
        {"/binary.zip", {{"Content-Type", "application/octet-stream"}}, true},
        {"/untyped.zip", {}, true},
    };
    for (const auto& c : cases) {
        auto& route = server.get(c.path).body(body);
        for (const auto& [name, value] : c.headers) {
            route.header(name, value);
        }
        const auto offer = provedUpdate(std::string("https://example.com") + c.path);
        if (c.accepted) {
            EXPECT_NO_THROW(fetch(offer)) << c.path;
            EXPECT_TRUE(std::filesystem::exists(folder)) << c.path;
        } else {
            EXPECT_EQ(fetchFailure(offer), DownloadError::plain(DownloadErrorKind::unsafeResponse))
                << c.path;
            EXPECT_FALSE(std::filesystem::exists(folder)) << c.path;
        }
    }
    // A web page from the https form of an http address is the insecure variant's failure.
    EXPECT_EQ(fetchFailure(provedUpdate("http://example.com/page")),
              DownloadError::insecureTransport("example.com", true));
}

TEST_F(DownloaderFetchTest, WithoutAPublishedProofOnlyADeveloperSignedAppIsFetchedAndMarkedUnproved) {
    server.get("/Editor.zip").body(body).times(1);
    installed = {SignatureState::Unsigned{}};
    EXPECT_EQ(fetchFailure(update("https://example.com/Editor.zip")),
              DownloadError::plain(DownloadErrorKind::missingIntegrity));
    EXPECT_FALSE(std::filesystem::exists(staging));

    installed = {SignatureState::Valid{kFetchTeam}};
    auto offer = update("https://example.com/Editor.zip");
    offer.release.sha256 = "";  // an empty text is no proof
    const auto artifact = fetch(offer);
    EXPECT_TRUE(artifact.unproved());
    EXPECT_EQ(fileText(artifact.fileURL().filePath()), body);
}

TEST_F(DownloaderFetchTest, ABodyOfUnknownLengthNeedsAPublishedProof) {
    server.get("/stream.zip").body(body).withoutLength().times(2);
    EXPECT_EQ(fetchFailure(update("https://example.com/stream.zip")),
              DownloadError::plain(DownloadErrorKind::missingIntegrity));
    EXPECT_FALSE(std::filesystem::exists(folder));

    const auto artifact = fetch(provedUpdate("https://example.com/stream.zip"));
    EXPECT_FALSE(artifact.unproved());
    EXPECT_EQ(fileText(artifact.fileURL().filePath()), body);
}

TEST_F(DownloaderFetchTest, TheFreeSpaceFloorIsKeptBeforeTheTransfer) {
    server.get("/Editor.zip").body(body).times(2);
    struct Case {
        std::optional<std::int64_t> available;
        std::int64_t floor;
        bool proceeds;
    };
    const Case cases[] = {
        {2'000'000'001, 2'000'000'000, true},
        {2'000'000'000, 2'000'000'000, false},
        {std::nullopt, 2'000'000'000, true},
        {std::nullopt, std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const auto& c : cases) {
        // Only the reading before the transfer is scripted; the volume has room while it runs.
        disk = std::make_shared<ScriptedDiskSpace>([&](int call) -> std::optional<std::int64_t> {
            return call == 0 ? c.available : 50'000'000'000;
        });
        const auto offer = provedUpdate("https://example.com/Editor.zip");
        if (c.proceeds) {
            EXPECT_NO_THROW(downloader(c.floor).fetch(offer, {}, {}))
                << c.available.value_or(-1) << " " << c.floor;
        } else {
            EXPECT_EQ(fetchFailure(offer, downloader(c.floor)),
                      DownloadError::plain(DownloadErrorKind::insufficientDiskSpace))
                << c.available.value_or(-1);
        }
    }
}

TEST_F(DownloaderFetchTest, TheFloorIsKeptWhileBytesArrive) {
    // Room before the transfer, but not for the announced body above the floor.
    server.get("/large.zip").body(body).times(1);
    disk = std::make_shared<ScriptedDiskSpace>([&](int call) -> std::optional<std::int64_t> {
        return call == 0 ? 2'000'000'000 + 1'000'000 : 2'000'000'000 + 100'000;
    });
    EXPECT_EQ(fetchFailure(provedUpdate("https://example.com/large.zip")),
              DownloadError::plain(DownloadErrorKind::insufficientDiskSpace));
    EXPECT_FALSE(std::filesystem::exists(folder));

    // A body without a length is measured as it is written.
    const std::string big = patterned(static_cast<std::size_t>(Downloader::spaceCheckBytes) + 4096);
    server.get("/stream.zip").body(big).withoutLength().times(1);
    disk = std::make_shared<ScriptedDiskSpace>([&](int call) -> std::optional<std::int64_t> {
        return call < 2 ? 10'000'000'000 : 1'000;
    });
    auto offer = update("https://example.com/stream.zip");
    offer.release.sha256 = digestOf(big);
    EXPECT_EQ(fetchFailure(offer), DownloadError::plain(DownloadErrorKind::insufficientDiskSpace));
    EXPECT_GE(disk->calls(), 3);
}

TEST_F(DownloaderFetchTest, AJoinedBodyThatFailsItsDigestIsFetchedOnceMoreFromTheStart) {
    // The first answer is cut; the range answer continues with bytes of another build; the fresh
    // transfer serves the published file.
    const std::string other = patterned(body.size() + 7).substr(7);
    std::atomic<int> calls{0};
    server.get("/Editor.zip").handler([&](const RecordedRequest& request, HttpReply& reply) {
        const int n = ++calls;
        reply.setHeader("ETag", "\"v2\"");
        if (n == 1) {
            reply.body = body;
            reply.dropAfterBytes = 1000;
        } else if (request.header("Range")) {
            reply.status = 206;
            reply.body = other.substr(1000);
            reply.setHeader("Content-Range", "bytes 1000-" + std::to_string(body.size() - 1) +
                                                 "/" + std::to_string(body.size()));
        } else {
            reply.body = body;
        }
    });
    std::atomic<int> startedOver{0};
    auto offer = provedUpdate("https://example.com/Editor.zip");
    offer.release.fileSizeBytes = static_cast<std::int64_t>(body.size());
    const auto artifact = fetch(offer,
                                [&](const TransferProgress& p) { startedOver = p.startedOver; });
    EXPECT_EQ(fileText(artifact.fileURL().filePath()), body);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(startedOver.load(), 1);

    // A body from one attempt is not fetched again.
    auto wrong = provedUpdate("https://example.com/Editor.zip");
    wrong.release.sha256 = std::string(64, '0');
    EXPECT_EQ(fetchFailure(wrong), DownloadError::plain(DownloadErrorKind::checksumMismatch));
    EXPECT_EQ(calls.load(), 4);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(DownloaderFetchTest, AFailedSignatureLeavesARotatedKeyToProveExceptForPackages) {
    const auto keys = testing::Ed25519KeyPair::make();
    server.get("/Editor.zip").body(body).header("ETag", "\"zip\"");
    server.get("/Editor.pkg").body(body).header("ETag", "\"pkg\"");
    const auto signedOffer = [&](const char* address) {
        auto offer = update(address);
        offer.app.sparklePublicEDKey = keys.publicKeyBase64();
        offer.release.edSignature = keys.signatureBase64("another file");
        return offer;
    };

    const auto rotated = fetch(signedOffer("https://example.com/Editor.zip"));
    EXPECT_TRUE(rotated.needsRotatedKeyProof());
    EXPECT_FALSE(rotated.unproved());

    try {
        fetch(signedOffer("https://example.com/Editor.pkg"));
        ADD_FAILURE() << "a package with a failed signature was accepted";
    } catch (const SignatureFailure& failure) {
        ASSERT_TRUE(failure.served());
        EXPECT_EQ(failure.served()->etag, "\"pkg\"");
        EXPECT_EQ(failure.served()->contentLength, static_cast<std::int64_t>(body.size()));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));

    installed = {SignatureState::Unsigned{}};
    EXPECT_THROW(fetch(signedOffer("https://example.com/Editor.zip")), SignatureFailure);

    auto good = signedOffer("https://example.com/Editor.zip");
    good.release.edSignature = keys.signatureBase64(body);
    EXPECT_FALSE(fetch(good).needsRotatedKeyProof());
}

TEST_F(DownloaderFetchTest, ASecondFetchClearsWhatTheFirstLeft) {
    server.get("/Editor.zip").body(body);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "download-LEFTOVER") << "old";
    const auto artifact = fetch(provedUpdate("https://example.com/Editor.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder / "download-LEFTOVER"));
    EXPECT_TRUE(std::filesystem::exists(artifact.fileURL().filePath()));
}

TEST_F(DownloaderFetchTest, RetriesBackOffOnTheClockByFactorsOfThree) {
    retryPause = 1.0;
    std::atomic<int> calls{0};
    server.get("/Editor.zip").handler([&](const RecordedRequest&, HttpReply& reply) {
        const int n = ++calls;
        reply.setHeader("ETag", "\"v2\"");
        reply.body = body;
        if (n <= 2) {
            reply.dropAfterBytes = 1000 * static_cast<std::size_t>(n);
        }
    }).ranges();
    const auto offer = provedUpdate("https://example.com/Editor.zip");
    std::optional<DownloadedArtifact> artifact;
    std::thread fetching([&] { artifact = fetch(offer); });
    const auto start = clock->monotonicNow();
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(std::chrono::milliseconds(999));
    EXPECT_EQ(calls.load(), 1);  // still backing off after the first drop
    clock->advance(std::chrono::milliseconds(1));
    // The second pause lasts three seconds.
    while (calls.load() < 2) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(std::chrono::seconds(3));
    fetching.join();
    ASSERT_TRUE(artifact);
    EXPECT_EQ(fileText(artifact->fileURL().filePath()), body);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(clock->monotonicNow() - start, std::chrono::seconds(4));
}

}  // namespace
}  // namespace quellmark
