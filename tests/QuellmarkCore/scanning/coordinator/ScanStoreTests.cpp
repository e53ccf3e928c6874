#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CoordinatorTesting.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using Kind = ScanResult::StoredStatus::Kind;
using testing::at;
using testing::result;
using testing::row;

struct Written {
    std::optional<ScanResult> previous;
    ScanResult stored;
};

// Records a move by marking the row up to date with the versions found on disk.
class FakeElsewhere final : public ElsewhereRecording {
  public:
    std::optional<ElsewhereUpdates::Move> runningCopyMove(
        const ScanResult& scan, const RunningCopy& running) const override {
        for (const auto& status : scan.statuses) {
            if (status.kind == Kind::updateAvailable && status.app.path == running.path &&
                (status.app.shortVersion != running.shortVersion ||
                 status.app.buildVersion != running.buildVersion)) {
                InstalledApp onDisk = status.app;
                onDisk.shortVersion = running.shortVersion;
                onDisk.buildVersion = running.buildVersion;
                return ElsewhereUpdates::Move{status, onDisk};
            }
        }
        return std::nullopt;
    }
    ScanResult recording(const ScanResult& scan,
                         std::span<const ElsewhereUpdates::Move> moves) const override {
        ScanResult out = scan;
        for (const auto& move : moves) {
            for (auto& status : out.statuses) {
                if (status.app.id == move.status.app.id && status.kind == Kind::updateAvailable &&
                    status.app.shortVersion == move.status.app.shortVersion && !leaveUnchanged) {
                    status.app = move.onDisk;
                    status.kind = Kind::upToDate;
                    status.update.reset();
                    break;
                }
            }
        }
        return out;
    }
    bool leaveUnchanged = false;
};

class ScanStoreTest : public ::testing::Test {
  protected:
    fs::path file() const { return dir / "Quellmark/scan.json"; }

    ScanStore& store(std::shared_ptr<const ElsewhereRecording> elsewhere = nullptr) {
        store_ = std::make_unique<ScanStore>(
            file(),
            [this](const ScanStore::Shared& previous, const ScanResult& stored) {
                written.push_back({previous ? std::optional(*previous) : std::nullopt, stored});
            },
            std::move(elsewhere));
        return *store_;
    }

    void writeFile(const ScanResult& scan) const {
        writeFileAtomically(file(), nlohmann::json(scan).dump());
    }
    ScanResult fileContent() const {
        return nlohmann::json::parse(readFile(file())).get<ScanResult>();
    }
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file().parent_path())) {
            if (entry.path().filename().string().starts_with("scan.json.unreadable-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    testing::TempDir dir;
    std::vector<Written> written;
    std::unique_ptr<ScanStore> store_;
};

TEST_F(ScanStoreTest, NothingStoredAndNoFile) {
    auto& s = store();
    EXPECT_FALSE(s.cached());
    EXPECT_FALSE(s.restore(RunningCopy{}));
    s.storeHomebrew(testing::inventory(1));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(written.empty());
}

TEST_F(ScanStoreTest, RevisionsContinueFromTheFileAndEveryStoreIsAnnounced) {
    writeFile(result({row("a", Kind::upToDate)}, 7));
    auto& s = store();
    const auto before = s.cached();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->revision, 7);

    const ScanResult pass = result({row("a", Kind::checkFailed)});  // a pass builds revision 0
    const ScanResult stored = *s.persist(pass, before);
    EXPECT_EQ(stored.revision, 8);
    EXPECT_EQ(stored.statuses, pass.statuses);
    EXPECT_EQ(testing::held(s.cached()), stored);
    EXPECT_EQ(fileContent(), stored);
    EXPECT_EQ(s.writes(), 1);

    // The same rows again: the revision rises, `writes` does not, `onWrite` hears both.
    const ScanResult again = *s.persist(pass, s.cached());
    EXPECT_EQ(again.revision, 9);
    EXPECT_EQ(s.writes(), 1);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].previous, testing::held(before));
    EXPECT_EQ(written[0].stored, stored);
    EXPECT_EQ(written[1].stored, again);

    // A result that carries a higher revision of its own still gets one above it.
    ScanResult ahead = pass;
    ahead.revision = 40;
    EXPECT_EQ(s.persist(ahead, nullptr)->revision, 41);
    EXPECT_EQ(s.writes(), 2) << "nothing replaced counts as a change";
    EXPECT_EQ(s.lastRevision(), 41);
}

// The file keeps times to about a tenth of a microsecond; the clock gives nanoseconds. What a
// store hands back must be what later reads give, or the same scan would look like another.
TEST_F(ScanStoreTest, AStoredScanComparesEqualToItsFileAcrossStores) {
    auto& s = store();
    ScanResult pass = result({row("a", Kind::upToDate), row("b", Kind::updateAvailable)});
    pass.scannedAt += std::chrono::nanoseconds(37);
    const auto odd = [&](int nanoseconds) {
        return pass.scannedAt + std::chrono::nanoseconds(nanoseconds);
    };
    pass.statuses[0].rereadAt = odd(5);
    // Every time a row can carry: the offered release's, its refusal's, the sources' reports.
    auto& offering = pass.statuses[1];
    RemoteRelease release;
    release.latestVersion = "2.0";
    release.storeReleasedAt = odd(11);
    release.sourceLatestReleaseDate = odd(13);
    release.publishedAt = odd(17);
    release.sourceConfirmedAt = odd(19);
    offering.update = AvailableUpdate(offering.app, UpdateChannel::sparkle, release);
    auto& refusal = offering.update.edit().refusal;
    refusal = RefusedRelease{};
    refusal->version = "2.0";
    refusal->judgedAt = odd(23);
    SourceReport report;
    report.channel = UpdateChannel::sparkle;
    report.outcome = SourceReport::Outcome::Version{"2.0"};
    report.latestReleaseDate = odd(29);
    report.sourceConfirmedAt = odd(31);
    offering.sourceReports = std::vector<SourceReport>{report};

    const ScanResult stored = *s.persist(pass, nullptr);

    EXPECT_EQ(testing::held(s.cached()), stored);
    EXPECT_EQ(fileContent(), stored);
    EXPECT_EQ(testing::held(store().cached()), stored) << "a new store reading the file";
    EXPECT_LE(std::chrono::abs(stored.scannedAt - pass.scannedAt), std::chrono::microseconds(1));
    ASSERT_TRUE(stored.statuses[1].update && stored.statuses[1].update->refusal);
    EXPECT_LE(std::chrono::abs(*stored.statuses[1].update->refusal->judgedAt - odd(23)),
              std::chrono::microseconds(1));
}

// The file is written a row at a time; its text is still exactly the scan's JSON.
TEST_F(ScanStoreTest, TheFileHoldsTheScansJsonText) {
    auto offering = row("b", Kind::updateAvailable, "Viewer");
    offering.update = AvailableUpdate(offering.app, UpdateChannel::sparkle, RemoteRelease{});
    offering.sourceReports = std::vector<SourceReport>(1);
    auto everything = result({row("a", Kind::upToDate), offering, row("c", Kind::checkFailed)});
    everything.homebrew = testing::inventory(2);
    everything.homebrewProblem = testing::problem("outdated");
    for (const auto& scan : {result({}), result({row("a", Kind::upToDate)}), everything}) {
        const ScanResult stored = *store().persist(scan, nullptr);
        EXPECT_EQ(readFile(file()), nlohmann::json(stored).dump()) << stored.statuses.size();
    }
}

// Text that is not UTF-8 is written with replacement characters: the store hands out that.
TEST_F(ScanStoreTest, AScanWithTextThatIsNotUtf8ComparesEqualToItsFile) {
    auto& s = store();
    const ScanResult stored =
        *s.persist(result({row("a", Kind::upToDate, std::string("Ed\xFFitor"))}), nullptr);
    EXPECT_EQ(stored.statuses[0].app.name, "Ed\uFFFDitor");
    EXPECT_EQ(fileContent(), stored);
    EXPECT_EQ(readFile(file()), nlohmann::json(stored).dump());
    EXPECT_EQ(testing::held(store().cached()), stored);
}

TEST_F(ScanStoreTest, AFailedWriteIsHeldWithoutTouchingTheFile) {
    auto& s = store();
    s.persist(result({row("a", Kind::upToDate)}), nullptr);
    const auto before = s.cached();
    // A folder where the file should be: the write fails, and reading it would fail too.
    fs::remove(file());
    fs::create_directories(file() / "inside");

    const ScanResult held = *s.persist(result({row("b", Kind::upToDate)}), before);
    EXPECT_EQ(held.revision, 2);
    ASSERT_EQ(written.size(), 2u) << "told even when the write failed";
    EXPECT_EQ(written[1].stored, held);
    EXPECT_EQ(testing::held(s.cached()), held);
    EXPECT_TRUE(fs::is_directory(file() / "inside")) << "the file was not touched";
    EXPECT_TRUE(setAside().empty());

    // Once a write succeeds the file speaks again: a newer revision written by another copy wins.
    fs::remove_all(file());
    const ScanResult stored = *s.persist(result({row("c", Kind::upToDate)}),
                                            std::make_shared<const ScanResult>(held));
    EXPECT_EQ(stored.revision, 3);
    EXPECT_EQ(fileContent(), stored);
    ScanResult other = result({row("d", Kind::upToDate)}, 4);
    writeFile(other);
    EXPECT_EQ(testing::held(s.cached()), other);
}

TEST_F(ScanStoreTest, TheFileWinsOnEqualOrHigherRevisionsOnly) {
    auto& s = store();
    const ScanResult held = *s.persist(result({row("a", Kind::upToDate)}, 4), nullptr);
    ASSERT_EQ(held.revision, 5);

    ScanResult same = result({row("other", Kind::upToDate)}, 5);
    writeFile(same);
    EXPECT_EQ(testing::held(s.cached()), same) << "equal revisions: the file's";

    writeFile(result({row("older", Kind::upToDate)}, 3));
    EXPECT_EQ(testing::held(s.cached()), held) << "an older file: the held one";

    // A rewrite of the same length is still noticed.
    ScanResult newer = result({row("newer", Kind::upToDate)}, 6);
    writeFile(newer);
    EXPECT_EQ(testing::held(s.cached()), newer);
    newer.statuses[0].app.id = "nower";
    writeFile(newer);
    EXPECT_EQ(testing::held(s.cached()), newer);
}

TEST_F(ScanStoreTest, AnUnreadableFileIsSetAsideAndRebuilt) {
    struct Case {
        const char* name;
        std::string content;
    };
    nlohmann::json unknownKind = result({row("a", Kind::upToDate)});
    unknownKind["statuses"][0]["kind"] = "outdated";
    const std::vector<Case> cases = {
        {"not JSON", "{\"scannedAt\": 1, \"statuses\": ["},
        {"a row of an unknown kind", unknownKind.dump()},
        {"no scan time", R"({"statuses": []})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file().parent_path());
        written.clear();
        fs::create_directories(file().parent_path());
        std::ofstream(file()) << c.content;

        auto& s = store();
        EXPECT_FALSE(s.cached());
        EXPECT_FALSE(fs::exists(file()));
        const auto aside = setAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), c.content) << "kept as it was";

        const ScanResult stored = *s.persist(result({row("a", Kind::upToDate)}), nullptr);
        EXPECT_EQ(fileContent(), stored);
        EXPECT_EQ(testing::held(s.cached()), stored);
    }

    // With a held result, an undecodable file gives the held one.
    auto& s = store();
    const ScanResult held = *s.persist(result({row("a", Kind::upToDate)}), nullptr);
    std::ofstream(file(), std::ios::trunc) << "garbage";
    EXPECT_EQ(testing::held(s.cached()), held);
}

TEST_F(ScanStoreTest, StoreHomebrewReplacesTheInventoryAndClearsTheProblem) {
    ScanResult onFile = result({row("a", Kind::upToDate)}, 2);
    onFile.homebrewProblem = testing::problem("list");
    writeFile(onFile);
    auto& s = store();
    s.storeHomebrew(testing::inventory(5));
    const auto stored = testing::held(s.cached());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->homebrew, testing::inventory(5));
    EXPECT_FALSE(stored->homebrewProblem);
    EXPECT_EQ(stored->scannedAt, onFile.scannedAt);
    EXPECT_EQ(stored->statuses, onFile.statuses);
    EXPECT_EQ(stored->revision, 3);
    EXPECT_EQ(s.writes(), 0) << "the rows did not change";

    s.storeHomebrew(testing::inventory(5));
    EXPECT_EQ(s.cached()->revision, 4) << "stored even when the inventory is the same";
    EXPECT_EQ(written.size(), 2u);
}

ScanResult offering(const std::string& version) {
    ScanResult::StoredStatus self = row("com.quellmark.Quellmark", Kind::updateAvailable);
    self.app.shortVersion = version;
    self.update = AvailableUpdate(self.app, UpdateChannel::sparkle, RemoteRelease{});
    return result({row("a", Kind::upToDate), self}, 3);
}

TEST_F(ScanStoreTest, RestoreRecordsAnUpdateOfTheRunningCopy) {
    writeFile(offering("1.2"));
    auto elsewhere = std::make_shared<FakeElsewhere>();
    auto& s = store(elsewhere);
    const Url path = offering("1.2").statuses[1].app.path;

    const auto plain = s.restore(std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (ScanStore::Restored{offering("1.2"), false}));
    EXPECT_EQ(s.restore(RunningCopy{path, "1.2", "120"}),
              (ScanStore::Restored{offering("1.2"), false}))
        << "the running copy is the version the row holds";

    elsewhere->leaveUnchanged = true;
    EXPECT_EQ(s.restore(RunningCopy{path, "1.3", "130"}),
              (ScanStore::Restored{offering("1.2"), false}))
        << "recording changed nothing";
    EXPECT_TRUE(written.empty());

    elsewhere->leaveUnchanged = false;
    const auto moved = s.restore(RunningCopy{path, "1.3", "130"});
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->runningCopyMoved);
    EXPECT_EQ(moved->scan.revision, 4);
    EXPECT_EQ(moved->scan.statuses[1].kind, Kind::upToDate);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].previous, offering("1.2"));
    EXPECT_EQ(written[0].stored, moved->scan);
    EXPECT_EQ(fileContent(), moved->scan);
}

TEST_F(ScanStoreTest, RecordElsewhereUpdatesStoresOnlyAChange) {
    auto elsewhere = std::make_shared<FakeElsewhere>();
    auto& s = store(elsewhere);
    const ScanResult scan = offering("1.2");
    InstalledApp onDisk = scan.statuses[1].app;
    onDisk.shortVersion = "1.3";
    const ElsewhereUpdates::Move move{scan.statuses[1], onDisk};

    EXPECT_FALSE(s.recordElsewhereUpdates({move})) << "no stored scan";
    writeFile(scan);
    EXPECT_FALSE(s.recordElsewhereUpdates({})) << "no moves";

    ElsewhereUpdates::Move stale = move;
    stale.status.app.shortVersion = "1.1";  // the row was rescanned since
    EXPECT_EQ(s.recordElsewhereUpdates({stale}), scan);
    EXPECT_TRUE(written.empty());

    const auto recorded = s.recordElsewhereUpdates({move});
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->revision, 4);
    EXPECT_EQ(recorded->statuses[1].app.shortVersion, "1.3");
    EXPECT_EQ(testing::held(s.cached()), recorded);
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ScanStoreTest, WithoutRecordingTheStoredScanIsStillRestored) {
    writeFile(offering("1.2"));
    auto& s = store();
    const Url path = offering("1.2").statuses[1].app.path;
    EXPECT_EQ(s.restore(RunningCopy{path, "1.3", "130"}),
              (ScanStore::Restored{offering("1.2"), false}));
    const ElsewhereUpdates::Move move{offering("1.2").statuses[1], testing::app("x")};
    EXPECT_THROW(s.recordElsewhereUpdates({move}), ElsewhereRecordingUnavailable);
    EXPECT_TRUE(written.empty());
}

}  // namespace
}  // namespace quellmark
