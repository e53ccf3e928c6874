#pragma once
// The update source for applications that update through an appcast.
//
// For one application it works out the feed (the built-in catalogue's, else the Info.plist's, or
// candidates from feed recovery when the application names none), fetches it over https, and
// chooses the newest release this Mac can install under the person's channel preference, the
// running macOS and the processor, recording what it held back (newer versions needing a newer
// macOS or Apple silicon, versions on channels not chosen). It never compares a release with the
// installed version: the resolver does.
//
// Feeds are read over https only: a plain-http address is read at its https form when one can be
// formed (no port or port 80), and is refused as an insecure feed otherwise. A download address
// in a feed is passed on as written; a plain-http one is for the download stage to upgrade or
// refuse, and nothing downloaded is trusted before the install checks.
//
// Thread contract: an immutable value; copies and one instance may be used from any number of
// threads at once. The channel functions and the recovery must be callable from any thread.
// Blocking members honour the stop token (through the HTTP client) and end in `CancelledError`.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/UpdateSource.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/sources/github/SourceChannelPreference.hpp"
#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastFeed.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleFeedRecovery.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class HTTPClient;

class SparkleSource final : public UpdateSource {
  public:
    using PreferenceFor = std::function<SourceChannelPreference(const std::string& appID)>;
    using OwnChoiceFor =
        std::function<std::optional<SourceChannelPreference>(const std::string& appID)>;

    /// What the release choice needs to know of this Mac.
    struct Machine {
        /// "arm64" or "x86_64".
        std::string architecture;
        /// The running macOS version; empty where none can be told.
        std::string osVersion;

        /// From `MachineFacts::current()`: "arm64" on Apple silicon, else "x86_64".
        static Machine current();
    };

    /// The application declined because its product was discontinued.
    static constexpr std::string_view kDiscontinuedAppID = "com.goldenhillsoftware.cloudpull";

    /// One channel preference for every application.
    SparkleSource(std::shared_ptr<HTTPClient> client, std::string currentOSVersion,
                  std::string architecture, SourceChannelPreference preference,
                  std::optional<SparkleFeedRecovery> recovery = std::nullopt,
                  OwnChoiceFor ownChoiceFor = {});
    /// A channel preference per application.
    SparkleSource(std::shared_ptr<HTTPClient> client, std::string currentOSVersion,
                  std::string architecture, PreferenceFor preferenceFor,
                  std::optional<SparkleFeedRecovery> recovery = std::nullopt,
                  OwnChoiceFor ownChoiceFor = {});

    const std::shared_ptr<HTTPClient>& client() const noexcept { return client_; }
    const std::string& currentOSVersion() const noexcept { return currentOSVersion_; }
    const std::string& architecture() const noexcept { return architecture_; }
    SourceChannelPreference preferenceFor(const std::string& appID) const;
    std::optional<SourceChannelPreference> ownChoiceFor(const std::string& appID) const;
    const std::optional<SparkleFeedRecovery>& recovery() const noexcept { return recovery_; }

    // --- UpdateSource ---

    UpdateChannel channel() const override { return UpdateChannel::sparkle; }
    /// The application's own feed (with a test feed and, under the beta preference, beta feeds
    /// named in its executable), or the candidates of feed recovery when it names none. Throws
    /// `SourceDeclined` for an unusable feed address or the discontinued application.
    std::optional<RemoteRelease> latestRelease(const InstalledApp& app, std::stop_token stop,
                                               const SourceContext& context) override;
    /// The older releases the application's own feed still offers that this Mac can run, newest
    /// first, without the newest. Never throws: failures give the empty list.
    std::vector<RemoteRelease> releaseHistory(const InstalledApp& app, std::stop_token stop,
                                              const SourceContext& context) override;

    // --- Feeds ---

    /// The catalogue's appcast for the architecture, else the Info.plist's; for the vendor JSON
    /// service, its query for the installed build and macOS version.
    static std::optional<Url> feedAddress(const InstalledApp& app, std::string_view architecture,
                                          std::string_view currentOSVersion);
    std::optional<Url> feedAddress(const InstalledApp& app) const;

    /// Fetches and parses one feed. Throws `SparkleSourceError` (insecure feed, web page),
    /// `AppcastError` (malformed), and the client's errors unchanged. A body-less answer is an
    /// empty feed.
    AppcastFeed appcast(const Url& address, std::stop_token stop = {},
                        const RequestContext& request = {}) const;

    /// The release of one feed under the stable preference with no installed version.
    std::optional<RemoteRelease> release(const Url& feed, std::stop_token stop = {}) const;
    /// The release of one feed that this Mac can install, or the one it would need Apple silicon
    /// or a newer macOS for. Throws `SparkleSourceError::noCompatibleItems` when items were
    /// dropped and nothing could be offered, and `appcast`'s errors.
    std::optional<RemoteRelease> release(const Url& feed, SourceChannelPreference preference,
                                         const std::optional<std::string>& installedVersion,
                                         const std::optional<std::string>& installedBuild,
                                         std::stop_token stop = {},
                                         const RequestContext& request = {}) const;
    /// The same with the preference in force for a bundle identifier.
    std::optional<RemoteRelease> release(const Url& feed, const std::string& bundleID,
                                         const std::optional<std::string>& installedVersion,
                                         const std::optional<std::string>& installedBuild,
                                         std::stop_token stop = {}) const;

    /// The release chosen from a feed already read (the pure part of `release`).
    static std::optional<RemoteRelease> chooseRelease(
        const AppcastFeed& feed, const Url& address, SourceChannelPreference preference,
        const std::optional<std::string>& installedVersion,
        const std::optional<std::string>& installedBuild, std::string_view architecture,
        std::string_view currentOSVersion);

    // --- Beta and test feeds (failures other than cancellation give none) ---

    std::optional<RemoteRelease> testFeedBeta(const Url& address, const InstalledApp& app,
                                              std::stop_token stop = {},
                                              const RequestContext& request = {}) const;
    /// None also when the download's file name does not name the application.
    std::optional<RemoteRelease> executableBeta(const SparkleFeedRecovery::Found& found,
                                                const InstalledApp& app, std::stop_token stop = {},
                                                const RequestContext& request = {}) const;

    // --- Shared pure rules ---

    /// One item as a release: the download chosen for the architecture and the item's facts.
    static RemoteRelease remoteRelease(const AppcastItem& item, std::string_view architecture,
                                       const std::optional<std::string>& line,
                                       const std::optional<Url>& feed);
    /// The channel rule: no channel, an empty one or "stable" always; any under the beta
    /// preference; otherwise only the installed copy's release line.
    static bool permits(const AppcastItem& item, SourceChannelPreference preference,
                        const std::optional<std::string>& line);
    /// On "x86_64" only: the item's hardware requirements name Apple silicon.
    static bool declaresAppleSilicon(const AppcastItem& item, std::string_view architecture);
    /// An https link that is not the feed itself nor another feed file.
    static std::optional<Url> homePage(const std::optional<Url>& link, const Url& feed);
    /// The latest publication date; none when any item lacks one or there is none.
    static std::optional<Date> newestPublication(const std::vector<AppcastItem>& items);
    /// Display versions offered only on channels not chosen.
    static std::optional<std::vector<std::string>> unchosenChannelVersions(
        const std::vector<AppcastItem>& items, SourceChannelPreference preference,
        const std::optional<std::string>& line);
    /// A newer informational item of a higher major version than the installed and chosen ones.
    static std::optional<AnnouncedUpgrade> announcedUpgrade(
        const std::vector<AppcastItem>& items, const AppcastItem& newerThan,
        std::string_view currentOSVersion, SourceChannelPreference preference,
        const std::optional<std::string>& line, const std::optional<std::string>& installedVersion);
    /// The download's file name starts with the application's name words, followed only by
    /// numbers and platform words.
    static bool feedNames(const InstalledApp& app, const RemoteRelease& release);
    static std::string strippingArchiveExtension(const Url& url);
    static std::vector<std::string> nameTokens(std::string_view text);
    static const std::set<std::string, std::less<>>& platformTokens();

    /// The items this Mac could install, newest build first, without the newest.
    static std::vector<RemoteRelease> olderReleases(const std::vector<AppcastItem>& items,
                                                    std::string_view architecture,
                                                    std::string_view currentOSVersion,
                                                    SourceChannelPreference preference,
                                                    const std::optional<std::string>& line,
                                                    const std::optional<Url>& feed);

  private:
    std::optional<RemoteRelease> readBeta(const Url& address, const InstalledApp& app,
                                          std::stop_token stop,
                                          const RequestContext& request) const;
    std::optional<RemoteRelease> namedFeedRelease(const InstalledApp& app, const Url& feed,
                                                  std::stop_token stop,
                                                  const SourceContext& context) const;
    std::optional<RemoteRelease> recoveredRelease(const InstalledApp& app, std::stop_token stop,
                                                  const SourceContext& context) const;

    std::shared_ptr<HTTPClient> client_;
    std::string currentOSVersion_;
    std::string architecture_;
    PreferenceFor preferenceFor_;
    std::optional<SparkleFeedRecovery> recovery_;
    OwnChoiceFor ownChoiceFor_;
};

}  // namespace quellmark
