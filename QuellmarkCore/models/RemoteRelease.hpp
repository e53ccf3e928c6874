#pragma once
// One release that an update source offers for one installed application: the version, where to
// download it, how to check the download, notes and size, which Macs it runs on, and the facts
// individual sources attach. Nearly everything is optional because each source knows different
// things; sources and the resolver fill fields after construction.
//
// Stored inside the offered update in the scan cache, so its JSON form (below) is a file format.
// Thread contract: a plain value; copies are shared freely between threads.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AppcastRelease.hpp"
#include "QuellmarkCore/models/ReleaseStability.hpp"
#include "QuellmarkCore/security/SparkleCriticalUpdate.hpp"
#include "QuellmarkCore/models/StoreLookupGap.hpp"
#include "QuellmarkCore/models/StoreOfferVerdict.hpp"
#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct RemoteRelease {
    /// As the source writes it: a marketing version, or a build number when
    /// `versionIsBuildNumber` is true.
    std::string latestVersion;
    std::optional<Url> downloadURL;
    std::optional<std::string> sha256;
    std::optional<std::string> sha512;
    std::optional<std::string> edSignature;  // Ed25519 signature of the download
    std::optional<Url> releaseNotesURL;
    std::optional<std::int64_t> fileSizeBytes;
    std::optional<std::string> minSystemVersion;
    /// The application keeps itself up to date.
    bool isSelfUpdating = false;
    std::optional<std::string> buildVersion;
    std::optional<std::string> releaseNotesText;
    std::optional<bool> versionIsBuildNumber;
    std::optional<std::int64_t> storeID;
    std::optional<ReleaseStability> stability;
    std::optional<std::string> homebrewCaskToken;
    std::optional<bool> homebrewMatchedOnName;
    std::optional<bool> versionIsTheInstallers;
    std::optional<std::vector<std::string>> unchosenChannelVersions;
    std::optional<bool> heldToStableLine;
    /// Versions this Mac cannot run, to the macOS version each requires.
    std::optional<std::map<std::string, std::string>> versionsNeedingNewerMacOS;
    std::optional<Url> homePage;
    /// A successor or paid upgrade the source announces.
    std::optional<AnnouncedUpgrade> announcedUpgrade;
    std::optional<bool> needsAppleSilicon;
    std::optional<std::vector<std::string>> versionsNeedingAppleSilicon;
    std::optional<Date> storeReleasedAt;
    std::optional<bool> storeRecordIsIOSApp;
    std::optional<StoreOfferVerdict> storeOffer;
    std::optional<bool> storePageNamesNoMac;
    std::optional<StoreLookupGap> storeLookupGap;
    std::optional<std::int64_t> storeReleaseID;
    std::optional<bool> isOwnUpdatersRelease;
    std::optional<bool> replacesInstalledBuild;
    std::optional<std::string> marketingVersion;  // the version users see, for a build number
    std::optional<std::string> readForMacOSMajor;
    std::optional<bool> namesBetaFeed;
    std::optional<bool> readFromBetaFeed;
    std::optional<Url> manualPage;
    std::optional<std::string> microsoftChannelToChoose;
    /// `buildVersion` is the appcast's machine version, ordered as appcasts order builds.
    std::optional<bool> buildIsSparkleVersion;
    /// An appcast's stable release that was set aside in favour of this one.
    std::optional<AppcastRelease> stableSetAside;
    std::optional<Date> sourceLatestReleaseDate;
    std::optional<Date> publishedAt;
    std::optional<Date> sourceConfirmedAt;
    std::optional<SparkleCriticalUpdate> sparkleCriticalUpdate;
    std::optional<Url> appcastURL;

    friend bool operator==(const RemoteRelease&, const RemoteRelease&) = default;

    /// `marketingVersion` (trimmed of horizontal white space) when `latestVersion` is a build
    /// number and the marketing version is not blank; otherwise `latestVersion` untrimmed.
    std::string shownVersion() const;
    /// The first present of the download, the release notes and the manual page.
    std::optional<Url> pageForBrowser() const;
    /// The first present of the release notes and the manual page.
    std::optional<Url> releasePage() const;
    /// Its own version is one its source passed over for a newer macOS, and it names that same
    /// macOS as its minimum: the resolver holds it back on this Mac.
    bool isHeldBackForMacOS() const;
    /// Neither held back for the running macOS nor in need of Apple silicon.
    bool runsOnThisMac() const {
        return !isHeldBackForMacOS() && !needsAppleSilicon.value_or(false);
    }
    /// Only a release marked `prerelease` reads as a beta.
    bool readsAsBeta() const { return stability == ReleaseStability::prerelease; }
};

/// JSON: the field names as keys. `latestVersion` and `isSelfUpdating` are always written and
/// required; every other key is written only when present and reads as absent when missing or
/// null. Reading is strict: a present value of the wrong type, a stability or lookup-gap text
/// outside its values, or a bad nested record throws JsonDecodeError. Dates are seconds since
/// 2001-01-01; URLs their absolute text.
void to_json(nlohmann::json& j, const RemoteRelease& release);
void from_json(const nlohmann::json& j, RemoteRelease& release);

}  // namespace quellmark
