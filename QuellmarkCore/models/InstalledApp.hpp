#pragma once
// One application bundle on this Mac as the bundle reader found it: its identity, place, names,
// versions and the facts about its origin, signing and embedded updater that sources need.
//
// A value record: operations that change one return a changed copy. Stored per row in the scan
// cache, so its JSON form (below) is a file format.
// Thread contract: a plain value; copies are shared freely between threads.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/InstallOrigin.hpp"
#include "QuellmarkCore/models/UpdaterMechanism.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct InstalledApp {
    /// The row identity: the bundle identifier, "<bundleID>#<token>" for a further row of one
    /// bundle, or "quellmark.unidentified.…" for a bundle without an identifier.
    std::string id;
    /// The bundle identifier; equals `id` unless the row is a further row of one bundle.
    std::string bundleID;
    std::string name;  // the bundle's own name
    Url path;          // file URL of the .app bundle
    std::string shortVersion;
    std::string buildVersion;
    std::optional<Url> sparkleFeedURL;
    std::optional<std::string> sparklePublicEDKey;
    bool hasMASReceipt = false;
    bool isSetappManaged = false;  // lies under /Applications/Setapp/
    std::optional<std::string> homebrewToken;
    /// Set only together with `homebrewToken` (see managedByHomebrew).
    std::optional<std::string> homebrewVersion;
    bool isTestFlightBuild = false;
    std::optional<std::string> partNumber;
    std::optional<std::string> geckoBuildID;  // 14-digit build ID of a Mozilla-family app
    std::optional<std::string> finderName;
    /// No short version of its own: the version shown and compared is its build number.
    bool versionReadFromBuild = false;
    UpdaterMechanism mechanism = UpdaterMechanism::none;
    bool hasOrigin = false;                     // carries the downloaded-from record
    std::optional<std::string> repositoryHint;  // "owner/repo"
    std::optional<std::int64_t> storeReleaseID;
    bool isCompanyInternal = false;
    bool isDevelopmentBuild = false;
    bool hasNoSigningIdentity = false;
    std::vector<std::string> finderTags;

    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;

    // --- Derived members ---

    /// `finderName` unless blank, else `fileName()` unless blank, else `name`. Blank means only
    /// horizontal white space; the chosen text is returned untrimmed.
    std::string displayName() const;
    /// The last path component of `path` without its extension ("Foo.app" gives "Foo").
    std::string fileName() const;
    InstallOrigin installOrigin() const;
    /// The installed build to hold against `other`: `geckoBuildID` when both it and `other`
    /// (trimmed) are Gecko build IDs, else `buildVersion`.
    std::string build(std::optional<std::string_view> other) const;

    /// As the record will read once an update to these versions has landed: the Homebrew
    /// version, part number and Gecko build ID described the old build and are cleared.
    InstalledApp landed(std::string shortVersion, std::string buildVersion) const;
    /// Homebrew ownership set (token present) or cleared (token absent, which also clears the
    /// version). An unsigned bundle a cask installed is not taken for a build made on this Mac
    /// unless it lies in a build folder.
    InstalledApp managedByHomebrew(std::optional<std::string> token,
                                   std::optional<std::string> version) const;
    /// The record under another row identity; `bundleID` stays.
    InstalledApp withRowIdentity(std::string rowID) const;

    // --- Identities ---

    static constexpr std::string_view kUnidentifiedPrefix = "quellmark.unidentified.";
    /// "quellmark.unidentified." and the file name lower-cased, with only letters, numbers and
    /// spaces kept and spaces made "-" ("app" when nothing is left).
    static std::string unidentifiedID(std::string_view fileName);
    /// Starts with the prefix (case-sensitive).
    static bool isUnidentified(std::string_view id);
    /// "<bundleID>#<token>", the identity of a further row of one bundle.
    static std::string splitRowID(std::string_view bundleID, std::string_view token);
};

/// JSON: the field names as keys. Required: id, name, path, shortVersion, buildVersion,
/// hasMASReceipt, isSetappManaged. Every other key may be missing or null and then takes its
/// default (bundleID the id, mechanism `none`, flags false, finderTags empty, optionals absent).
/// A value of the wrong type, a URL text that is not a URL, or a mechanism text that names no
/// mechanism throws JsonDecodeError: there is no leniency per field. Optionals are written only
/// when present; the flags, bundleID, mechanism and finderTags always.
void to_json(nlohmann::json& j, const InstalledApp& app);
void from_json(const nlohmann::json& j, InstalledApp& app);

}  // namespace quellmark
