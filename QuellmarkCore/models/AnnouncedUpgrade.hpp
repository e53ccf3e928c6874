#pragma once
// A new major version that an appcast announces as a separate upgrade (a page to read, nothing
// to install), with every sentence and rule the program derives from it for one row.
//
// The row operations take `AnnouncedUpgrade::Row`, the few facts of a stored scan row they read,
// so that they do not depend on the whole scan record; the scan result makes one per row.
//
// A plain value; every operation is pure and may run on any thread.

#include "QuellmarkCore/support/Url.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct AnnouncedUpgrade {
    /// The announced version (the item's display version, trimmed).
    std::string version;
    /// The announcing item's title as the appcast gives it.
    std::optional<std::string> title;
    /// The developer's page about the upgrade; `AppcastAnnouncement` keeps only https addresses.
    std::optional<Url> page;

    /// What the row operations read of a stored scan row.
    struct Row {
        /// The row's application: `id`, `bundleID`, the bundle's file-system path, `displayName`.
        std::string appID;
        std::string bundleID;
        std::filesystem::path path;
        std::string displayName;
        /// The row's kind is `upToDate`.
        bool isUpToDate = false;
        /// The offered update's release, when the row has one.
        struct OfferedRelease {
            std::optional<bool> versionIsBuildNumber;
            std::string shownVersion;
        };
        std::optional<OfferedRelease> update;
        /// `announcedUpgrade` of each source report, in stored order.
        std::vector<std::optional<AnnouncedUpgrade>> reportedUpgrades;
    };

    /// Lower-case bundle identifier to the identifier of its successor application.
    static const std::map<std::string, std::string, std::less<>>& knownSuccessors();

    /// Whether the announced major is above the installed one (yes when either has no major).
    bool isAhead(const std::optional<std::string>& installed) const;
    /// The name shown for the upgrade: the title when its trailing number is the announced
    /// major, otherwise the application's name and the major.
    std::string name(std::string_view appName) const;
    /// The inspector's sentence for the source that announced it.
    std::string sourceLine(std::string_view appName) const;

    /// The announcement worth showing for a row (the first report's, unless the offered update
    /// already reaches its major).
    static std::optional<AnnouncedUpgrade> announced(const Row& row);
    static std::optional<AnnouncedUpgrade> shown(const std::optional<AnnouncedUpgrade>& upgrade,
                                                 const Row& row);

    static std::optional<std::string> rowLine(const Row& row);
    static std::optional<std::string> spokenLine(const Row& row);
    static std::optional<std::string> pageLine(const Row& row);
    static std::optional<std::string> learnMoreHelp(const Row& row);
    /// Only for an up-to-date row without an update.
    static std::optional<Url> learnMorePage(const Row& row);
    /// Whether another row is the announced successor: by the successor table when it has the
    /// application, otherwise by name among the applications in "/Applications/".
    static bool successorInstalled(const Row& row, std::span<const Row> rows);

    friend bool operator==(const AnnouncedUpgrade&, const AnnouncedUpgrade&) = default;
};

/// JSON: "version" always; "title" and "page" only when present. Reading throws JsonDecodeError
/// for a missing version, a value of another type, or a page that is no URL.
void to_json(nlohmann::json& j, const AnnouncedUpgrade& upgrade);
void from_json(const nlohmann::json& j, AnnouncedUpgrade& upgrade);

}  // namespace quellmark
