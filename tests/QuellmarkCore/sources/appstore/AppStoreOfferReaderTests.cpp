#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreOfferReader.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Waiting = AppStoreOfferLedger::WaitingUpdate;

const std::filesystem::path kDebianSqlite3 = "/usr/bin/sqlite3";

// Builds the agent's database with the real tool, as the agent would have left it.
void makeAgentDatabase(const std::filesystem::path& database, const std::string& sql) {
    std::filesystem::create_directories(database.parent_path());
    const CommandResult made = SystemCommandExecutor::run(
        CommandRequest(kDebianSqlite3, {database.string(), sql}, {}, 65536, 60));
    ASSERT_EQ(made.status, 0) << made.stderr;
}

const char* const kAgentTable =
    "CREATE TABLE mapi_app_update (bundle_id TEXT, item_id, update_state INTEGER, metadata "
    "BLOB);";

// Every request a reader sends, run by the real executor unless a test scripts an answer.
struct OfferRunRecorder {
    std::vector<CommandRequest> requests;
    std::function<CommandResult(const CommandRequest&)> answer;

    AppStoreOfferReader::Run run() {
        return [this](const CommandRequest& request, std::stop_token stop) {
            requests.push_back(request);
            if (answer) {
                return answer(request);
            }
            return SystemCommandExecutor::run(request, std::move(stop));
        };
    }
};

class AppStoreOfferReaderTest : public ::testing::Test {
  protected:
    AppStoreOfferReader reader() {
        return AppStoreOfferReader(recorder.run(), database, preferences, kDebianSqlite3);
    }

    void writePreferences(const testing::PlistValue& value) {
        testing::writePlistFile(
            preferences,
            testing::PlistValue(testing::PlistValue::Dict{{"LastUpdatesCheck", value}}),
            testing::PlistFormat::binary);
    }

    testing::TempDir dir;
    std::filesystem::path database = dir / "Library/Caches/com.apple.appstoreagent/storeSystem.db";
    std::filesystem::path preferences = dir / "Library/Preferences/com.apple.appstored.plist";
    OfferRunRecorder recorder;
};

TEST_F(AppStoreOfferReaderTest, ReadsWaitingUpdatesFromTheAgentDatabase) {
    const std::string editorMetadata =
        R"({"attributes":{"platformAttributes":{"osx":{"latestVersionInfo":{"versionDisplay":"2.1"},)"
        R"("offers":[{"assets":[{"size":52428800}]}],"runsOnIntel":true},)"
        R"("ios":{"latestVersionInfo":{"versionDisplay":"2.1.1"},"offers":[{"assets":[{"size":"1024"}]}]}}}})";
    makeAgentDatabase(
        database,
        std::string(kAgentTable) +
            "INSERT INTO mapi_app_update VALUES (' com.example.Editor ', '42', 0, CAST('" +
            editorMetadata +
            "' AS BLOB));"
            "INSERT INTO mapi_app_update VALUES ('com.example.Installed', 7, 1, NULL);"
            "INSERT INTO mapi_app_update VALUES ('com.Example.twin', 8, 0, "
            R"('{"attributes":{"platformAttributes":{"osx":{"runsOnIntel":false,)"
            R"("offers":[{"assets":[{"size":-3}]}]}}}}');)"
            "INSERT INTO mapi_app_update VALUES ('com.example.TWIN', 9, 0, NULL);"
            "INSERT INTO mapi_app_update VALUES ('com.example.broken', 10, 0, 'not json');"
            "INSERT INTO mapi_app_update VALUES (NULL, 11, 0, NULL);");
    const Date checked = Date{std::chrono::seconds{1'790'000'000}};
    writePreferences(testing::PlistValue(checked));

    const auto ledger = reader().read();

    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->checkedAt(), checked);
    const std::vector<Waiting> expected = {
        {.bundleID = "com.example.broken", .storeID = 10},
        {.bundleID = "com.example.Editor",
         .storeID = 42,
         .macVersion = "2.1",
         .macSizeBytes = 52'428'800,
         .iOSVersion = "2.1.1",
         .iOSSizeBytes = 1024,
         .macRunsOnIntel = true},
        {.bundleID = "com.Example.twin", .storeID = 8, .macRunsOnIntel = false},
    };
    EXPECT_EQ(ledger->waitingUpdates(), expected);
    // One read-only query with JSON output, exactly as the agent's tables are read.
    ASSERT_EQ(recorder.requests.size(), 1u);
    const CommandRequest& request = recorder.requests[0];
    EXPECT_EQ(request.executable(), kDebianSqlite3);
    EXPECT_EQ(request.arguments(),
              (std::vector<std::string>{"-readonly", "-json", database.string(),
                                        std::string(AppStoreOfferReader::kDetailQuery)}));
    EXPECT_TRUE(request.environment().empty());
    EXPECT_EQ(request.outputLimit(), 1'048'576);
    EXPECT_EQ(request.timeoutSeconds(), 20);
    EXPECT_FALSE(request.stallTimeoutSeconds() || request.firstOutputDeadlineSeconds() ||
                 request.spawnObserver() || request.progressProbe());
}

TEST_F(AppStoreOfferReaderTest, NothingWaitingIsAnAnswerAndTheCheckTimeMustBeADate) {
    makeAgentDatabase(database, std::string(kAgentTable) +
                                    "INSERT INTO mapi_app_update VALUES ('com.a', 1, 2, '{}');");
    writePreferences(testing::PlistValue("2026-12-01T00:00:00Z"));

    const auto ledger = reader().read();

    ASSERT_TRUE(ledger);
    EXPECT_TRUE(ledger->waiting().empty());
    EXPECT_EQ(ledger->checkedAt(), std::nullopt);
    EXPECT_EQ(recorder.requests.size(), 1u);
}

TEST_F(AppStoreOfferReaderTest, FallsBackToThePlainQueryForIdentifiersOnly) {
    // An agent table without the metadata column: the detail query fails, the plain one answers.
    makeAgentDatabase(database,
                      "CREATE TABLE mapi_app_update (bundle_id TEXT, item_id INTEGER, "
                      "update_state INTEGER);"
                      "INSERT INTO mapi_app_update VALUES ('com.a.one', 1, 0);"
                      "INSERT INTO mapi_app_update VALUES ('', 2, 0);"
                      "INSERT INTO mapi_app_update VALUES ('  com.b.two ', 3, 0);"
                      "INSERT INTO mapi_app_update VALUES ('com.c.installed', 4, 1);");

    const auto ledger = reader().read();

    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->waitingUpdates(),
              (std::vector<Waiting>{{.bundleID = "com.a.one"}, {.bundleID = "com.b.two"}}));
    ASSERT_EQ(recorder.requests.size(), 2u);
    EXPECT_EQ(recorder.requests[1].arguments(),
              (std::vector<std::string>{"-readonly", database.string(),
                                        std::string(AppStoreOfferReader::kPlainQuery)}));
}

TEST_F(AppStoreOfferReaderTest, DetailOutputThatIsNotJsonFallsBack) {
    makeAgentDatabase(database, std::string(kAgentTable) +
                                    "INSERT INTO mapi_app_update VALUES ('com.a', 1, 0, NULL);");
    recorder.answer = [](const CommandRequest& request) {
        if (request.arguments()[1] == "-json") {
            return CommandResult(0, "bundle_id = com.a", "", CommandResult::defaultLimit);
        }
        return SystemCommandExecutor::run(request);
    };

    const auto ledger = reader().read();

    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->waitingUpdates(), std::vector<Waiting>{{.bundleID = "com.a"}});
}

TEST_F(AppStoreOfferReaderTest, AQueryThatFailsOrOverrunsHasNoAnswer) {
    // No agent table at all: the tool exits with status 1 for both queries.
    makeAgentDatabase(database, "CREATE TABLE other (x);");
    EXPECT_EQ(reader().read(), std::nullopt);
    EXPECT_EQ(recorder.requests.size(), 2u);

    makeAgentDatabase(database, std::string(kAgentTable) +
                                    "INSERT INTO mapi_app_update VALUES ('com.a', 1, 0, NULL);");
    recorder.requests.clear();
    recorder.answer = [](const CommandRequest&) -> CommandResult {
        throw CommandExecutionError::timedOut();
    };
    EXPECT_EQ(reader().read(), std::nullopt);
    EXPECT_EQ(recorder.requests.size(), 2u);

    // The detail query overruns, the plain query still answers.
    recorder.answer = [](const CommandRequest& request) {
        if (request.arguments()[1] == "-json") {
            throw CommandExecutionError::timedOut();
        }
        return SystemCommandExecutor::run(request);
    };
    const auto ledger = reader().read();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->waitingUpdates(), std::vector<Waiting>{{.bundleID = "com.a"}});

    // A tool that cannot be started.
    const AppStoreOfferReader missingTool(recorder.run(), database, preferences,
                                          dir / "no-such-sqlite3");
    recorder.answer = nullptr;
    EXPECT_EQ(missingTool.read(), std::nullopt);
}

TEST_F(AppStoreOfferReaderTest, NoDatabaseStartsNoProcess) {
    writePreferences(testing::PlistValue(Date{std::chrono::seconds{1'790'000'000}}));

    EXPECT_EQ(reader().read(), std::nullopt);
    EXPECT_TRUE(recorder.requests.empty());
    // The last check alone is read without any process.
    EXPECT_EQ(reader().lastCheck(), Date{std::chrono::seconds{1'790'000'000}});
    EXPECT_TRUE(recorder.requests.empty());
    std::filesystem::remove(preferences);
    EXPECT_EQ(reader().lastCheck(), std::nullopt);
}

TEST_F(AppStoreOfferReaderTest, AStoppedReadHasNoAnswer) {
    makeAgentDatabase(database, std::string(kAgentTable) +
                                    "INSERT INTO mapi_app_update VALUES ('com.a', 1, 0, NULL);");
    std::stop_source stop;
    stop.request_stop();

    EXPECT_EQ(reader().read(stop.get_token()), std::nullopt);
    ASSERT_EQ(recorder.requests.size(), 2u);
    EXPECT_TRUE(reader().read());
}

TEST(AppStoreOfferReaderLiveTest, ReadsTheAgentFilesUnderThePlatformRoot) {
    testing::TempDir root;
    paths::setRootForTesting(root.path());
    struct RootReset {
        ~RootReset() { paths::setRootForTesting(std::nullopt); }
    } rootReset;
    std::filesystem::create_directories(root / "usr/bin");
    std::filesystem::create_symlink(kDebianSqlite3, root / "usr/bin/sqlite3");
    const auto home = paths::home();
    EXPECT_EQ(AppStoreOfferReader::defaultDatabase(),
              home / "Library/Caches/com.apple.appstoreagent/storeSystem.db");
    EXPECT_EQ(AppStoreOfferReader::defaultPreferences(),
              home / "Library/Preferences/com.apple.appstored.plist");
    makeAgentDatabase(AppStoreOfferReader::defaultDatabase(),
                      std::string(kAgentTable) +
                          "INSERT INTO mapi_app_update VALUES ('com.example.Live', 5, 0, NULL);");

    const auto reader = AppStoreOfferReader::live();

    EXPECT_EQ(reader.sqlite3Path(), root / "usr/bin/sqlite3");
    const auto ledger = reader.read();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->waitingUpdates(),
              (std::vector<Waiting>{{.bundleID = "com.example.Live", .storeID = 5}}));
}

}  // namespace
}  // namespace quellmark
