#pragma once
// Reads the App Store agent's ledger on this Mac, writing nothing: the waiting updates come from
// the agent's database through the `sqlite3` tool (opened read-only, with two fixed queries), the
// last-check time from the agent's preferences file.
//
// A read starts at most two short child processes, one after the other: the detail query with JSON
// output, and the plain identifier query only when the detail query fails or its output does not
// decode (a database without the metadata column, a tool without JSON output). No database file
// starts none. Every failure ends in an absent value, never an error, and nothing is logged.
//
// Thread contract: an immutable value; `read` blocks its thread while a child runs, so call it
// from a worker, never from the UI thread. Copies may be used at the same time.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreOfferLedger.hpp"

namespace quellmark {

class AppStoreOfferReader {
  public:
    /// Runs one request as a child process (blocking, callable from any thread); throws when the
    /// program cannot be started or passes a limit.
    using Run = std::function<CommandResult(const CommandRequest&, std::stop_token)>;

    /// The tool's output kept, and its time limit.
    static constexpr std::int64_t kOutputLimit = 1'048'576;
    static constexpr double kTimeLimitSeconds = 20;

    /// Where the agent keeps its database and its preferences, under the user's home.
    static constexpr std::string_view kAgentDatabase =
        "Library/Caches/com.apple.appstoreagent/storeSystem.db";
    static constexpr std::string_view kAgentPreferences =
        "Library/Preferences/com.apple.appstored.plist";

    /// The agent's tables as the queries read them.
    static constexpr std::string_view kDetailQuery =
        "SELECT bundle_id, item_id, "
        "json_extract(m, '$.attributes.platformAttributes.osx.latestVersionInfo.versionDisplay') "
        "AS mac_version, "
        "json_extract(m, '$.attributes.platformAttributes.osx.offers[0].assets[0].size') AS "
        "mac_size, "
        "json_extract(m, '$.attributes.platformAttributes.ios.latestVersionInfo.versionDisplay') "
        "AS ios_version, "
        "json_extract(m, '$.attributes.platformAttributes.ios.offers[0].assets[0].size') AS "
        "ios_size, "
        "json_extract(m, '$.attributes.platformAttributes.osx.runsOnIntel') AS mac_runs_on_intel "
        "FROM (SELECT bundle_id, item_id, CASE WHEN json_valid(CAST(metadata AS TEXT)) THEN "
        "CAST(metadata AS TEXT) END AS m FROM mapi_app_update WHERE update_state = 0);";
    static constexpr std::string_view kPlainQuery =
        "SELECT bundle_id FROM mapi_app_update WHERE update_state = 0;";

    AppStoreOfferReader(Run run, std::filesystem::path database, std::filesystem::path preferences,
                        std::filesystem::path sqlite3Path);

    /// The current user's home (under the platform root) with
    /// "Library/Caches/com.apple.appstoreagent/storeSystem.db".
    static std::filesystem::path defaultDatabase();
    /// The home with "Library/Preferences/com.apple.appstored.plist".
    static std::filesystem::path defaultPreferences();
    /// The program's reader: the system command executor, the default locations and the `sqlite3`
    /// of the tool table.
    static AppStoreOfferReader live();

    /// The whole ledger, or nothing (no database, or neither query answered). A stop requested on
    /// `stop` ends a running query, which then gives no answer.
    std::optional<AppStoreOfferLedger> read(std::stop_token stop = {}) const;
    /// Only the agent's last-check time; starts no process.
    std::optional<Date> lastCheck() const;

    const Run& run() const noexcept { return run_; }
    const std::filesystem::path& database() const noexcept { return database_; }
    const std::filesystem::path& preferences() const noexcept { return preferences_; }
    const std::filesystem::path& sqlite3Path() const noexcept { return sqlite3Path_; }

  private:
    /// The standard output of one query when the tool exits with status 0.
    std::optional<std::string> select(std::string_view query, bool json,
                                      std::stop_token stop) const;

    Run run_;
    std::filesystem::path database_;
    std::filesystem::path preferences_;
    std::filesystem::path sqlite3Path_;
};

}  // namespace quellmark
