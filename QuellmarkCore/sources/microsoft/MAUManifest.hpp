#pragma once
// Microsoft AutoUpdate's published documents for one application, channel and language: the small
// check document that names the current update version, and the manifest that lists the packages.
// Builds both addresses, reads both documents and picks the newest full package this Mac can
// install. Nothing here touches the network or the disk.
// Thread contract: static pure functions and plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct MAUCheck {
    std::string applicationID;
    std::string updateVersion;
    bool versionedManifests = false;
    friend bool operator==(const MAUCheck&, const MAUCheck&) = default;
};

struct MAUManifestEntry {
    std::string applicationID;
    std::string updateVersion;
    /// Present for a delta package, which needs that version installed.
    std::optional<std::string> baselineVersion;
    Url location;
    std::string payload;
    std::int64_t sizeBytes = 0;
    std::string minimumOS;
    /// Lower sorts first; an entry without one sorts last.
    std::int64_t order = 0;
    std::string title;
    /// Lower-cased ("pkg" for an installer package).
    std::string updaterFileType;
    /// Office activation kinds the package applies to; none means every kind.
    std::optional<std::vector<std::string>> licenseFilter;

    std::optional<std::string> marketingVersion() const;
    friend bool operator==(const MAUManifestEntry&, const MAUManifestEntry&) = default;
};

enum class MAUManifestErrorKind { unknownChannel, invalidManifest };

/// The sentence is the one the application's row shows.
class MAUManifestError : public KindedError<MAUManifestErrorKind> {
  public:
    using Kind = MAUManifestErrorKind;

    static MAUManifestError unknownChannel(std::string name);
    static MAUManifestError invalidManifest();

    /// The channel name of `unknownChannel`; empty otherwise.
    const std::string& channelName() const noexcept { return channelName_; }
    friend bool operator==(const MAUManifestError& a, const MAUManifestError& b) {
        return a.kind() == b.kind() && a.channelName_ == b.channelName_;
    }

  private:
    MAUManifestError(Kind kind, std::string sentence, std::string channelName);
    std::string channelName_;
};

class MAUManifest {
  public:
    MAUManifest() = delete;

    /// Serves the check documents and the manifests.
    static constexpr std::string_view manifestHost = "res.public.onecdn.static.microsoft";
    /// Packages may come from this domain or any host under it; `manifestHost` lies under it.
    static constexpr std::string_view payloadDomain = "onecdn.static.microsoft";
    /// Microsoft's older Office delivery host, which still serves the same packages.
    static constexpr std::string_view officePayloadHost = "officecdnmac.microsoft.com";

    /// None when the ID, the GUID or the LCID cannot go into an address.
    static std::optional<Url> checkURL(std::string_view applicationID, std::int64_t lcid,
                                       std::string_view channelGUID);
    /// Versioned ("..._<version>.xml") when a version is given.
    static std::optional<Url> manifestURL(std::string_view applicationID, std::int64_t lcid,
                                          std::string_view channelGUID,
                                          std::optional<std::string_view> version);

    /// Throws `MAUManifestError` (invalidManifest) when the document cannot be read.
    static MAUCheck parseCheck(std::string_view bytes);
    /// The usable packages in document order; throws invalidManifest when none is usable.
    static std::vector<MAUManifestEntry> parseEntries(std::string_view bytes);

    static bool isPayloadHost(std::optional<std::string_view> host);

    /// The full installer package of the application that this Mac and activation kind can
    /// install: lowest order first, then the higher version, then the first in the manifest.
    static std::optional<MAUManifestEntry> newestInstallable(
        const std::vector<MAUManifestEntry>& entries, std::string_view applicationID,
        std::string_view runningOS, std::optional<std::string_view> activationLicense);

    /// "16.89.1" for the title "Word 16.89.1 (777)" with update version "16.89.777": the version
    /// people know, when the title names one that matches the update version's build.
    static std::optional<std::string> marketingVersion(std::string_view title,
                                                       std::string_view updateVersion);
};

}  // namespace quellmark
