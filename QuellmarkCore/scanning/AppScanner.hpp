#pragma once
// Reading one application bundle into an InstalledApp, and the small rules about bundles and
// identifiers that the listing and other areas share. The Info.plist is read once (at most
// 4 MiB, XML or binary) and handed to every step that needs it.
//
// Listing (`scan`, in AppScannerListing.cpp): walks the scan folders, reads every application
// bundle, drops generated shims, companion utilities and the components of a listed product,
// marks what Homebrew casks installed, and folds the copies of one application into one row (or
// one row per cask). The walk is one thread; the bundles it met are then read on the shared pool,
// a few at a time, and the result is in the order the walk met them whatever order the reads
// finish in.
//
// Nothing here throws, logs or writes: a bundle that cannot be read gives no record, and every
// other unreadable part falls back to an empty text, false or absent.
//
// The signature questions come in as probes so that this reader touches no signature itself;
// `SigningProbes::standard()` are the remembered StoreReceipt checks every caller passes. They
// make fresh probes for each reading that share one SignatureReading, so a bundle's signature is
// decoded once per reading however many questions are asked of it, and never kept beyond it.
//
// Thread contract: static functions without state; any thread, in parallel. The probes' memo
// has its own lock (see SignatureMemo); the probes of one reading stay on its thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/homebrew/HomebrewInstallation.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/platform/StaticCodeSignature.hpp"
#include "QuellmarkCore/scanning/StoreReceipt.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class AppScanner {
  public:
    AppScanner() = delete;

    static constexpr std::uintmax_t kMaxInfoPlistBytes = 4u * 1024u * 1024u;
    static constexpr std::uintmax_t kMaxProvisioningProfileBytes = 4u * 1024u * 1024u;
    static constexpr std::uintmax_t kMaxSteamShortcutBytes = 4095;

    using Path = std::filesystem::path;

    /// The signature questions and the package-receipt version, each taking the bundle's path.
    struct SigningProbes {
        std::function<bool(const Path&)> signedForDirectDistribution;
        std::function<bool(const Path&)> signedByTestFlight;
        std::function<bool(const Path&)> signedForDevelopment;
        std::function<std::optional<std::string>(const Path&)> developmentTeam;
        std::function<bool(const Path&)> hasNoSigningIdentity;
        std::function<std::optional<std::string>(std::string_view bundleID, const Path&)>
            packageReceiptVersion;
        /// When set, `readBundle` asks it once per reading for the probes that reading uses in
        /// place of the ones above, so that they can share what they read of the bundle.
        /// `contentsInfoPlist` is the bundle's Contents/Info.plist as the reading parsed it, or
        /// null when it read another one (a wrapped application's); it lives as long as the
        /// reading, and so must the probes made.
        std::function<SigningProbes(const Path& bundle, const plist::Dictionary* contentsInfoPlist)>
            forOneReading;

        /// StoreReceipt's checks with the shared signature reader and memo, and the package
        /// receipts of the supported-app catalogue read from the system's receipts folder.
        static SigningProbes standard();
        /// The same checks with `reader` and `memo`, which must outlive the probes. Each check
        /// above reads the signature afresh; `forOneReading` makes probes that read it once.
        static SigningProbes withReader(const StaticCodeSignatureReader& reader,
                                        StoreReceipt::IdentityMemo& memo);
    };

    /// The record for the bundle, or nullopt when it cannot be read. `applicationSupport` is the
    /// user's Application Support folder; `runningArchitecture` this Mac's Mach-O processor type.
    /// `realPath` is the bundle's path with links resolved when the caller has just resolved it
    /// (the listing does for every bundle); otherwise the reading resolves it.
    static std::optional<InstalledApp> readBundle(
        const Path& bundle, const Path& applicationSupport, std::int32_t runningArchitecture,
        const SigningProbes& probes, const std::optional<Path>& realPath = std::nullopt);

    /// The iPhone or iPad application wrapped inside a bundle, or nullopt.
    static std::optional<Path> wrappedBundle(const Path& bundle);
    static bool isWrappedApp(const Path& bundle);
    /// A tiny launcher script that opens a game through a "steam://" address.
    static bool isSteamShortcut(const Path& bundle, const plist::Dictionary& infoPlist);
    /// The version shown for the application, from its build label, stated short version or a
    /// dotted build number of three or more parts.
    static std::optional<std::string> marketingVersion(const plist::Dictionary& infoPlist);
    static std::optional<std::string> finderName(const Path& bundle);
    /// A feed address as written in an Info.plist, tolerating surrounding quotes and spaces.
    static std::optional<Url> feedURL(std::string_view text);
    /// Uninstallers and clean-up tools shipped beside an application.
    static bool isCompanionUtility(std::string_view id, std::string_view name);
    /// Bundles other applications generate (web-application shims, droplets, bridges).
    static bool isGenerated(std::string_view id);

    // --- Listing ---

    /// The deepest enumeration level searched: a bundle at most five folders below a scan folder.
    static constexpr int kDeepestLevel = 6;

    /// The installed applications in `directories` (in order), skipping `excluding` and
    /// everything below them, with the Homebrew tokens and versions of `homebrew` when given.
    /// In the order the walk first met each identifier; never fails.
    static std::vector<InstalledApp> scan(const std::vector<Path>& directories,
                                          const std::vector<Path>& excluding,
                                          const std::optional<HomebrewInstallation>& homebrew);

    /// A copy of an application and the position of the scan folder it was found in.
    struct FoundCopy {
        InstalledApp app;
        std::size_t folder = 0;
    };

    /// The rows for the copies of one application (in the order found): the first copy, or,
    /// when several casks installed it, one row per cask; the primary cask (the first without
    /// "@") keeps the identity, the others become "<bundleID>#<token>".
    static std::vector<InstalledApp> rows(const std::vector<InstalledApp>& copies);
    /// Every copy, the primary one first: the newest of those in the first copy's folder that
    /// came from the same kind of place (store, TestFlight, Setapp, Homebrew); the first copy
    /// when a version cannot be compared.
    static std::vector<InstalledApp> primaryFirst(const std::vector<FoundCopy>& copies);
    /// The list without helpers, agents, services, daemons, launchers and updaters of a product
    /// (the first three parts of the bundle identifier) whose main application is also listed.
    static std::vector<InstalledApp> foldingComponents(const std::vector<InstalledApp>& apps);

  private:
    static bool isComponentNamed(const InstalledApp& app);
    static std::optional<std::string> statedShortVersion(const plist::Dictionary& infoPlist);
};

}  // namespace quellmark
