#pragma once
// Whether a release updates an installed application, from any channel.
//
// Every place that decides "does this release update this copy?" asks here rather than comparing
// versions itself: the resolver, the store and Microsoft routes, the refusal checks, the engine
// after an install, pins, the digest and Homebrew's package views. The rules first decide which
// installed number the release is held against (`installedReading`) and then give the verdict.
//
// Thread contract: static pure functions without state; any thread at once.

#include "QuellmarkCore/models/DateStamp.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/models/InstalledReading.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct AvailableUpdate;
struct InstalledApp;
struct RemoteRelease;

class VersionVerdicts {
  public:
    VersionVerdicts() = delete;

    struct Verdict {
        bool newer = false;            // the release updates the installed copy
        bool unknownBaseline = false;  // the installed version could not be read
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    /// The installed version to hold against this release; empty when there is none (a
    /// placeholder version, or a build-read version that is not the release's kind of number).
    static std::string installedVersion(const InstalledApp& app, const RemoteRelease& release,
                                        UpdateChannel channel);
    /// The installed date-like text for a date-led release from the cask the copy came from;
    /// none when the release is not read as a date.
    static std::optional<DateStamp::Counterpart> dateStampReading(const RemoteRelease& release,
                                                                  const InstalledApp& app,
                                                                  UpdateChannel channel);
    /// The application's part number, when it speaks the release's line and the short version
    /// does not.
    static std::optional<std::string> partNumberLine(const RemoteRelease& release,
                                                     const InstalledApp& app,
                                                     std::string_view installedShort);
    static InstalledReading installedReading(const RemoteRelease& release, const InstalledApp& app,
                                             UpdateChannel channel);

    /// The verdict every source other than the App Store uses.
    static Verdict versionVerdict(const RemoteRelease& release, const InstalledApp& app,
                                  UpdateChannel channel);
    /// The verdict for a copy whose version names no release: only Homebrew's record can say.
    static Verdict placeholderVerdict(const RemoteRelease& release, const InstalledApp& app);

    /// `version` is not behind `installed`, a trailing "-insider" ignored on both; false when
    /// either cannot be compared.
    static bool versionIsNotBehind(std::string_view version, std::string_view installed);
    /// The release version only names the installed build ("2.1-345", "2.1.345", "345").
    static bool namesInstalledBuild(std::string_view version, std::string_view shortVersion,
                                    std::string_view build);
    /// The store agent on this Mac offers nothing, and the store version is the installed short
    /// version with the installed build appended.
    static bool thisMacsStoreConfirmsInstalledBuild(const RemoteRelease& release,
                                                    const InstalledApp& app);
    /// The verdict for App Store releases.
    static bool storeReleaseIsNewer(const RemoteRelease& release, const InstalledApp& app);
    /// An offer found earlier still updates a freshly read copy of the application.
    static bool stillOffers(const AvailableUpdate& update, const InstalledApp& app);

    /// The Homebrew token of the copy names the release's cask ("homebrew/cask/" prefix allowed,
    /// any letter case).
    static bool sameCask(const std::optional<std::string>& appToken,
                         const std::optional<std::string>& releaseCask);
};

}  // namespace quellmark
