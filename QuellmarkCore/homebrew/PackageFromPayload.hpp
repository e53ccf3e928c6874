#pragma once
// One `HomebrewPackage` per entry of Homebrew's installed-package document. A formula maps field
// by field. A cask is also looked up on this machine: where its application should be and
// whether it is there, whether the copy already updated itself past Homebrew's record, whether
// another app or another Mozilla channel sits in its place, its language, and whether changing it
// needs an administrator. The disk is read only through the readers given.
//
// The disk verdicts are asked only for outdated casks; the locations and the administrator
// question are answered for every cask, so package-only casks run pkgutil on every build.
//
// Thread contract: static functions without state; they block on the readers (pkgutil through
// `receiptApps`); any worker thread, never the UI thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/homebrew/CaskOnDisk.hpp"
#include "QuellmarkCore/homebrew/InfoPayload.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"

namespace quellmark {

class PackageFromPayload {
  public:
    PackageFromPayload() = delete;

    /// The nine disk readers of the cask builder.
    struct Readers {
        CaskOnDisk::VersionsReader bundleVersionsOnDisk;
        CaskOnDisk::TextReader bundleIdentifierOnDisk;
        CaskOnDisk::TextReader buildIDOnDisk;
        CaskOnDisk::TextReader channelOnDisk;
        CaskOnDisk::TextReader languageOnDisk;
        CaskOnDisk::TextReader recordedVersionOnDisk;
        std::function<bool(const std::filesystem::path&)> appExists;
        std::function<std::vector<std::filesystem::path>(std::string_view pattern)> receiptApps;
        std::function<std::optional<bool>(const std::filesystem::path&)> ownedByAnotherUser;
    };

    /// `bottleAvailable`: whether a bottle fits this machine (`compatibleBottle`).
    static HomebrewPackage formula(const InfoPayload::Formula& formula,
                                   std::optional<bool> bottleAvailable);
    static HomebrewPackage cask(const InfoPayload::Cask& cask, const Readers& readers,
                                const CaskOnDisk::IdentityRules& rules);

    /// The packages of a `brew info --json=v2 --installed` output: formulae (with the bottle
    /// verdict for `bottleTag`, the running system's tag when none, and `executable`) and casks,
    /// one per entry, ordered by id (so casks come first). Throws the decoder's JsonDecodeError.
    static std::vector<HomebrewPackage> packages(
        std::string_view infoJSON, const std::optional<std::filesystem::path>& executable,
        const std::optional<std::string>& bottleTag, const Readers& readers,
        const CaskOnDisk::IdentityRules& rules);

    /// The inventory of a `brew info --json=v2 --installed` output taken at `capturedAt`: its
    /// `packages` in the stored form. Throws the decoder's JsonDecodeError.
    static HomebrewInventory inventory(std::string_view infoJSON, Date capturedAt,
                                       const std::optional<std::filesystem::path>& executable,
                                       const std::optional<std::string>& bottleTag,
                                       const Readers& readers,
                                       const CaskOnDisk::IdentityRules& rules);

    /// The readers of this machine: Info.plist versions by the scanner's `rules`, Mozilla build
    /// IDs, channels and locales, recorded versions (installer receipts under the receipts
    /// folder, volume "/"), existence, receipts through the tools' pkgutil, and ownership.
    static Readers liveReaders(const HomebrewInventory::BundleVersionRules& rules,
                               const MacTools& tools);

    /// Homebrew's record or the version comparison says the cask is outdated.
    static bool caskIsOutdated(const InfoPayload::Cask& cask);
};

}  // namespace quellmark
