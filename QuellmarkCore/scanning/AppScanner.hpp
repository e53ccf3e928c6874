#pragma once
// Reading one application bundle into an InstalledApp, and the small rules about bundles and
// identifiers that the listing and other areas share. The Info.plist is read once (at most
// 4 MiB, XML or binary) and handed to every step that needs it.
//
// Nothing here throws, logs or writes: a bundle that cannot be read gives no record, and every
// other unreadable part falls back to an empty text, false or absent.
//
// The signature questions come in as probes so that this reader touches no signature itself;
// `SigningProbes::standard()` are the remembered StoreReceipt checks every caller passes.
//
// Thread contract: static functions without state; any thread, in parallel. The probes' memo
// has its own lock (see SignatureMemo).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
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

        /// StoreReceipt's checks with the shared signature reader and memo, and the package
        /// receipts of the supported-app catalogue read from the system's receipts folder.
        static SigningProbes standard();
    };

    /// The record for the bundle, or nullopt when it cannot be read. `applicationSupport` is the
    /// user's Application Support folder; `runningArchitecture` this Mac's Mach-O processor type.
    static std::optional<InstalledApp> readBundle(const Path& bundle,
                                                  const Path& applicationSupport,
                                                  std::int32_t runningArchitecture,
                                                  const SigningProbes& probes);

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

  private:
    static std::optional<std::string> statedShortVersion(const plist::Dictionary& infoPlist);
};

}  // namespace quellmark
