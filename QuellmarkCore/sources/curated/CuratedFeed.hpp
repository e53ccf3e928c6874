#pragma once
// The maker's curated catalogue: one document that says, for each application it covers, how its
// updates are found (an entry with its check), and a list of security advisories. Both
// "curated.json" and the Vesk catalogue "catalog.json" have this form.
//
// Reading is strict key by key where a wrong value means the maker's document is broken (the whole
// document fails with JsonDecodeError) and lenient where a newer catalogue may write what this
// build cannot use: such a value is dropped and its key named in the entry's `unreadableKeys`.
// At most `maxSecurityRecords` security elements are looked at; an unusable one is skipped.
// Values refused on reading are not kept, so writing a read document and reading it again gives
// the same fields; a value built by hand is written as given.
//
// Thread contract: plain immutable values; any thread at once.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/ManagedSource.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct CuratedFeed {
    /// A map from chip key ("arm64", "x86_64") to a template, a path or a pattern.
    using ChipMap = std::map<std::string, std::string>;

    /// How an entry's version is found. Built by hand, every field is stored as given.
    struct Check {
        static constexpr std::string_view managed = "managed";
        static constexpr std::string_view discontinued = "discontinued";
        static constexpr std::string_view perMacOS = "permacos";
        static constexpr std::string_view aus = "aus";

        std::string type{};
        std::optional<std::string> url{};
        std::optional<std::string> path{};
        std::optional<std::string> pattern{};
        std::optional<std::string> downloadPattern{};
        std::optional<std::string> minimumOSPattern{};
        std::optional<std::string> token{};
        std::optional<std::string> downloadPath{};
        std::optional<ChipMap> downloadPaths{};
        std::optional<ChipMap> downloadPatterns{};
        std::optional<std::string> downloadPage{};
        std::optional<std::string> feed{};
        std::optional<std::string> betaFeed{};
        std::optional<std::string> betaPattern{};
        /// Not in the JSON: the keys whose values were present but refused, in key order.
        std::vector<std::string> unreadableKeys{};

        friend bool operator==(const Check&, const Check&) = default;
    };

    /// One application.
    struct Entry {
        /// The eleven values of the JSON form, for building an entry by hand.
        struct Fields {
            std::string bundleID{};
            std::string name{};
            Check check{};
            std::optional<std::string> download{};
            std::optional<bool> selfUpdating{};
            std::optional<std::string> minimumOS{};
            std::optional<ManagedUpdater> updater{};
            std::optional<Url> page{};
            std::optional<bool> ownUpdater{};
            std::optional<ChipMap> downloads{};
            std::optional<std::string> installedMajor{};
        };

        Entry() = default;
        /// Stores the values as given; `installedMajorUnreadable` is set for an `installedMajor`
        /// that is not a whole number (the text is kept), and named in `unreadableKeys`.
        explicit Entry(Fields fields);

        /// An application's bundle identifier, or a family pattern ending in ".*".
        std::string bundleID;
        std::string name;
        Check check;
        std::optional<std::string> download;
        std::optional<bool> selfUpdating;
        std::optional<std::string> minimumOS;
        std::optional<ManagedUpdater> updater;
        std::optional<Url> page;
        std::optional<bool> ownUpdater;
        std::optional<ChipMap> downloads;
        std::optional<std::string> installedMajor;
        /// Not in the JSON: `installedMajor` was present but refused.
        bool installedMajorUnreadable = false;
        /// Not in the JSON: the check's refused keys, then "downloads", then "installedMajor".
        std::vector<std::string> unreadableKeys;
        /// Not in the JSON: "updater" or "page" was written but could not be read.
        bool unreadableVerdict = false;

        /// Whether the entry applies to the installed copy (its major version, when one is named).
        bool answers(const InstalledApp& app) const;
        /// Who manages the application instead of this program, for "managed" and
        /// "discontinued" checks.
        std::optional<ManagedSource> managedSource() const;
        /// A "sparkle" check that names a beta appcast.
        bool namesBetaFeed() const;
        /// "com.vendor." for a bundle identifier "com.vendor.*" of at least two non-empty pieces
        /// without "*"; nothing otherwise.
        std::optional<std::string> familyPrefix() const;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    /// One security advisory. Built by hand, every field is stored as given.
    struct SecurityRecord {
        std::string bundleID;
        std::string name;
        std::string fixedIn;
        Url advisoryURL;
        std::string published;
        std::string source;

        /// The origins an advisory may name, compared exactly: "vendor" and "sofa".
        static const std::set<std::string, std::less<>>& sources();
        /// Midnight UTC of a "yyyy-MM-dd" day (exactly ten characters, a day that exists).
        static std::optional<Date> publishedDate(std::string_view text);
        std::optional<Date> publishedDate() const { return publishedDate(published); }

        friend bool operator==(const SecurityRecord&, const SecurityRecord&) = default;
    };

    static constexpr std::size_t maxSecurityRecords = 200;

    CuratedFeed() = default;
    /// Keeps the first `maxSecurityRecords` of `security`.
    CuratedFeed(std::int64_t formatVersion, std::vector<Entry> apps,
                std::vector<SecurityRecord> security);

    std::int64_t formatVersion = 0;
    std::vector<Entry> apps;
    std::vector<SecurityRecord> security;

    /// The first entry naming `bundleID` exactly; else the entry of the longest family prefix
    /// that `bundleID` extends (the earliest among equals); else nothing.
    std::optional<Entry> screenSaverEntry(std::string_view bundleID) const;

    friend bool operator==(const CuratedFeed&, const CuratedFeed&) = default;
};

// Reading throws JsonDecodeError where the header comment says the document fails; a security
// record read alone throws JsonDecodeError for "bundleID" ("not a security record this build can
// use") when it breaks a rule.
void to_json(nlohmann::json& j, const CuratedFeed& feed);
void from_json(const nlohmann::json& j, CuratedFeed& feed);
void to_json(nlohmann::json& j, const CuratedFeed::Entry& entry);
void from_json(const nlohmann::json& j, CuratedFeed::Entry& entry);
void to_json(nlohmann::json& j, const CuratedFeed::Check& check);
void from_json(const nlohmann::json& j, CuratedFeed::Check& check);
void to_json(nlohmann::json& j, const CuratedFeed::SecurityRecord& record);
void from_json(const nlohmann::json& j, CuratedFeed::SecurityRecord& record);

}  // namespace quellmark
