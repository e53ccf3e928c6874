#pragma once
// What the copy of a cask's application on disk says against Homebrew's record. Many casks'
// applications update themselves, so Homebrew may call a cask outdated while the copy on disk is
// already current or newer; these verdicts let the package record say so.
//
// Every function takes the candidate locations in the caller's order and reads the disk only
// through the readers given, so the same rules run on any source of those answers. A location
// without readable versions is passed over; a verdict that cannot be reached is nullopt.
//
// Thread contract: static functions without state; they block on the readers; any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"

namespace quellmark {

class CaskOnDisk {
  public:
    CaskOnDisk() = delete;

    using BundleVersions = HomebrewInventory::BundleVersions;
    using VersionsReader =
        std::function<std::optional<BundleVersions>(const std::filesystem::path& bundle)>;
    using TextReader =
        std::function<std::optional<std::string>(const std::filesystem::path& bundle)>;

    /// The cask and product rules of the areas above this one (the cask source and the
    /// separate-products table); the caller passes theirs.
    struct IdentityRules {
        struct MozillaProduct {
            std::string base;     // "firefox", "thunderbird"
            std::string channel;  // "release", "beta", "esr", ...
        };
        struct OwnApp {
            std::string identifier;
            std::string file;  // the shipped bundle's file name
        };
        /// The product and channel of a Mozilla-family app, given its identifier, its bundle and
        /// a reader of its declared channel; nullopt for other apps.
        std::function<std::optional<MozillaProduct>(std::string_view bundleID,
                                                    const std::filesystem::path& bundle,
                                                    const TextReader& declaredChannel)>
            mozillaChannel;
        /// The cask token of a Mozilla product's channel; nullopt when it has none.
        std::function<std::optional<std::string>(std::string_view base, std::string_view channel)>
            mozillaToken;
        /// The shipped apps whose file name the cask's identifiers name.
        std::function<std::vector<OwnApp>(const std::vector<std::string>& identifiers,
                                          const std::vector<std::string>& shipped)>
            ownApps;
        /// The quit list names apps of other publishers than `bundleID`'s.
        std::function<bool(const std::vector<std::string>& quitIDs, std::string_view bundleID)>
            quitsAnotherApp;
        /// The first of `bundleIDs` naming a separate product of `bundleID`.
        std::function<std::optional<std::string>(const std::vector<std::string>& bundleIDs,
                                                 std::string_view bundleID)>
            anotherProduct;
        /// The identifier (any letter case) has separate products that look like it.
        std::function<bool(std::string_view bundleID)> hasSeparateProducts;
    };

    /// The first copy among the locations whose version can be compared.
    struct ComparableCopy {
        std::filesystem::path url;
        BundleVersions onDisk;
        std::string reported;    // the recorded version when there is one, else the short one
        std::string comparable;  // `reported`, with a listed app's leading components dropped
        std::optional<std::string> identifier;
        friend bool operator==(const ComparableCopy&, const ComparableCopy&) = default;
    };

    static std::optional<ComparableCopy> comparableCopy(
        const std::vector<std::filesystem::path>& locations,
        const VersionsReader& bundleVersionsOnDisk, const TextReader& bundleIdentifierOnDisk,
        const TextReader& recordedVersionOnDisk);

    /// The copy's reported version when it is current against `available` (the cask's latest
    /// version, "<version>[,<build>]"); nullopt when it is not or cannot be told.
    static std::optional<std::string> currentOnDisk(
        std::string_view available, const std::vector<std::filesystem::path>& locations,
        const VersionsReader& bundleVersionsOnDisk, const TextReader& bundleIdentifierOnDisk,
        const TextReader& buildIDOnDisk, const TextReader& recordedVersionOnDisk);

    /// The copy's reported version when it is newer than every version Homebrew recorded.
    static std::optional<std::string> versionOnDisk(
        const std::vector<std::string>& records,
        const std::vector<std::filesystem::path>& locations,
        const VersionsReader& bundleVersionsOnDisk, const TextReader& bundleIdentifierOnDisk,
        const TextReader& recordedVersionOnDisk);

    /// The channel of the Mozilla-family app at the cask's place when it is not the cask's own
    /// (`token`); only the first identifiable location is looked at.
    static std::optional<std::string> otherChannelOnDisk(
        std::string_view token, const std::vector<std::filesystem::path>& locations,
        const TextReader& bundleIdentifierOnDisk, const TextReader& channelOnDisk,
        const IdentityRules& rules);

    /// The bundle identifier of the first identifiable copy when it is another app than the
    /// cask's: `quitIDs`, `identifiers` and `shippedApps` of all the cask's artifacts.
    static std::optional<std::string> otherAppOnDisk(
        const std::vector<std::string>& quitIDs,
        const std::vector<std::filesystem::path>& locations,
        const TextReader& bundleIdentifierOnDisk, const std::vector<std::string>& identifiers,
        const std::vector<std::string>& shippedApps, const IdentityRules& rules);

    /// Homebrew's language code for the locale the first identifiable copy declares.
    static std::optional<std::string> languageOnDisk(
        const std::vector<std::filesystem::path>& locations,
        const TextReader& bundleIdentifierOnDisk, const TextReader& languageOnDisk);
};

}  // namespace quellmark
