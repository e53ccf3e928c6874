#include "QuellmarkCore/sources/appstore/AppStoreOfferReader.hpp"

#include <fstream>
#include <iterator>

#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"

namespace quellmark {
namespace {

// The agent's preferences file, read whole when it is small enough to be one.
std::optional<std::string> readAgentPreferences(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > plist::kDefaultMaxPlistBytes) {
            return std::nullopt;
        }
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

AppStoreOfferReader::AppStoreOfferReader(Run run, std::filesystem::path database,
                                         std::filesystem::path preferences,
                                         std::filesystem::path sqlite3Path)
    : run_(std::move(run)),
      database_(std::move(database)),
      preferences_(std::move(preferences)),
      sqlite3Path_(std::move(sqlite3Path)) {}

std::filesystem::path AppStoreOfferReader::defaultDatabase() {
    return paths::home() / kAgentDatabase;
}

std::filesystem::path AppStoreOfferReader::defaultPreferences() {
    return paths::home() / kAgentPreferences;
}

AppStoreOfferReader AppStoreOfferReader::live() {
    // Without the tool the rooted macOS path stays, and a read finds that it cannot start it.
    auto sqlite3 = MacTools::live()
                       .locate(MacTool::sqlite3)
                       .value_or(paths::rooted(std::string(macPaths(MacTool::sqlite3).front())));
    return AppStoreOfferReader(
        [](const CommandRequest& request, std::stop_token stop) {
            return SystemCommandExecutor::run(request, std::move(stop));
        },
        defaultDatabase(), defaultPreferences(), std::move(sqlite3));
}

std::optional<AppStoreOfferLedger> AppStoreOfferReader::read(std::stop_token stop) const {
    std::error_code error;
    if (!std::filesystem::exists(database_, error)) {
        return std::nullopt;
    }
    // One check time serves both queries.
    const std::optional<Date> checkedAt = lastCheck();
    if (const auto detail = select(kDetailQuery, true, stop)) {
        if (auto waiting = AppStoreOfferLedger::waitingUpdatesFromJSON(*detail)) {
            return AppStoreOfferLedger(*waiting, checkedAt);
        }
    }
    if (const auto plain = select(kPlainQuery, false, stop)) {
        return AppStoreOfferLedger(AppStoreOfferLedger::bundleIDsFromRows(*plain), checkedAt);
    }
    return std::nullopt;
}

std::optional<Date> AppStoreOfferReader::lastCheck() const {
    const auto bytes = readAgentPreferences(preferences_);
    if (!bytes) {
        return std::nullopt;
    }
    return AppStoreOfferLedger::lastCheckFromPreferences(*bytes);
}

std::optional<std::string> AppStoreOfferReader::select(std::string_view query, bool json,
                                                       std::stop_token stop) const {
    std::vector<std::string> arguments{"-readonly"};
    if (json) {
        arguments.emplace_back("-json");
    }
    arguments.push_back(database_.string());
    arguments.emplace_back(query);
    const CommandRequest request(sqlite3Path_, std::move(arguments), {}, kOutputLimit,
                                 kTimeLimitSeconds);
    try {
        CommandResult result = run_(request, std::move(stop));
        if (result.status != 0) {
            return std::nullopt;
        }
        return std::move(result.stdout);
    } catch (const std::exception&) {
        // Whatever kept the tool from answering (it could not start, ran too long, was stopped),
        // the query has no answer.
        return std::nullopt;
    }
}

}  // namespace quellmark
