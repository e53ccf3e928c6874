#pragma once
// The resolver: every update source in its fixed order, the App Store and crowd sources, and the
// few services and preference readers the resolving needs, plus the small shared pieces of a
// pass (one source's outcome, the provenance box, the rate-limit witness, the decline map) and
// the closing-step look-ups (crowd fallback, catalogue entries, vendor pages, Homebrew).
//
// An immutable value: fields are set once by the composition root (designated initialisers name
// them); copies are cheap and share the sources and the two shared state objects. Preference
// readers are asked at the moment a value is needed and never kept beyond a pass.
//
// Blocking members take the caller's stop token and pass it to every source they ask, and never
// throw except `CancelledError` (the caller's stop was requested: no partial result is given, so
// a cancelled scan never records sources as failed). A resolving pass asks its sources at once,
// each as a child task on the shared pool, and waits for each at most `sourceTimeLimit`; every
// other step runs on the caller's thread, one at a time.
//
// Thread contract: a resolver holds no mutable state of its own; any number of threads may use
// one (or copies of one) at once. The shared objects it points to guard their own state; every
// function-valued field must be callable from any thread.

#include "QuellmarkCore/install/SignatureState.hpp"
#include "QuellmarkCore/models/AppStatus.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/ManagedSource.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/SourceContext.hpp"
#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/models/UpdateSource.hpp"
#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"
#include "QuellmarkCore/models/HomebrewCaskVerdict.hpp"
#include "QuellmarkCore/sources/homebrew/VendorPageSource.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftOfferedUpdates.hpp"
#include "QuellmarkCore/support/Clock.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quellmark {

template <class T>
class Task;
class AppleSiliconFloors;
class StagedRolloutSightings;
struct JudgingState;
struct RankedRelease;

/// The fixed order of the thirteen sources; the pass keeps every answer at its source's position.
class ResolverSources {
  public:
    ResolverSources() = delete;
    using Source = std::shared_ptr<UpdateSource>;
    static std::vector<Source> ordered(Source manual, Source sparkle, Source devMate,
                                       Source microsoft, Source install4j, Source tauri,
                                       Source vscode, Source keystone, Source freeFeed,
                                       Source veskCatalog, Source electron, Source casks,
                                       Source github);
};

struct UpdateResolver {
    /// What one source's answer became in one pass.
    struct SourceOutcome {
        struct Answered {
            RemoteRelease release;
            friend bool operator==(const Answered&, const Answered&) = default;
        };
        struct Failed {
            std::string reason;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Declined {
            SourceDeclined declined;
            friend bool operator==(const Declined&, const Declined&) = default;
        };
        struct Empty {
            friend bool operator==(const Empty&, const Empty&) = default;
        };
        std::variant<Answered, Failed, Declined, Empty> value = Empty{};
        friend bool operator==(const SourceOutcome&, const SourceOutcome&) = default;
    };

    /// Where each source of one pass found its feed, by source position.
    /// Thread contract: any thread; one mutex guards the map.
    class ProvenanceBox {
      public:
        void record(std::size_t position, std::string text);
        std::optional<std::string> value(std::size_t position) const;

      private:
        mutable std::mutex mutex_;
        std::map<std::size_t, std::string> values_;
    };

    /// Whether any source of one pass met a rate limit (carried in `SourceContext`).
    using RateLimitWitness = ::quellmark::RateLimitWitness;

    /// The processor this build was compiled for.
    static constexpr const char* builtFor() {
#if defined(__aarch64__)
        return "arm64";
#else
        return "x86_64";
#endif
    }

    using DeclineMap = std::map<UpdateChannel, SourceDeclinedKind>;
    using AppPredicate = std::function<bool(const InstalledApp&)>;
    using PreferenceReader = std::function<bool()>;

    // --- Stored fields, in their stored order ---

    /// The ordered sources (`ResolverSources::ordered`).
    std::vector<std::shared_ptr<UpdateSource>> sources{};
    /// The App Store source; asked only for App Store applications.
    std::shared_ptr<UpdateSource> store{};
    /// Services that can name a vendor's download page, asked in order.
    std::vector<std::shared_ptr<VendorPageSource>> vendorPages{};
    /// Microsoft AutoUpdate holds a registration for the application.
    AppPredicate microsoftManaged{};
    std::function<std::optional<std::string>(const InstalledApp&)> microsoftApplicationID{};
    /// What Microsoft AutoUpdate offers now; none when its listing cannot be read.
    std::function<std::optional<std::vector<MicrosoftOffer>>(std::stop_token)> microsoftOffered{};
    std::function<std::optional<std::string>(const InstalledApp&)> microsoftChannel{};
    /// Reads the installed copy's signature state; when absent, no signature can vouch for a
    /// download (see `markVerifiability`) and the pass logs it as absent.
    std::function<SignatureState(const InstalledApp&, std::stop_token)> installedSignature{};
    /// The processor the running build was made for ("arm64", "x86_64").
    std::string architecture = builtFor();
    /// Whether the installed copy can run on this Mac. Without a reader every copy counts as
    /// running (nothing is flagged) and the pass logs it as absent.
    AppPredicate installedCopyRuns{};
    PreferenceReader homebrewForAppsItDidNotInstall{};
    PreferenceReader homebrewAppsOnlyThroughHomebrew{};
    /// The crowd source (channel `community`): the versions other Macs run.
    std::shared_ptr<UpdateSource> vesk{};
    PreferenceReader crowdVersionsShown{};
    /// The file names a download address serves at present.
    std::function<std::vector<std::string>(const Url&, std::stop_token)> servedFileNames{};
    std::shared_ptr<AppleSiliconFloors> appleSiliconFloors{};
    std::shared_ptr<StagedRolloutSightings> stagedRolloutSightings{};
    /// Whether the application's own updater can replace the copy without administrator rights.
    /// Without a reader: both the bundle and its folder are writable by this user.
    AppPredicate ownUpdaterCanReplace{};
    /// How long one source may take to answer before it counts as failed, so that a source that
    /// never returns cannot hold up a scan.
    std::chrono::nanoseconds sourceTimeLimit = std::chrono::seconds(120);
    /// The clock of that limit and of the dates in reasons; the system clock when absent.
    std::shared_ptr<Clock> clock{};

    // --- Entry points (the scan coordinator's) ---

    /// The result of resolving one application.
    struct Resolution {
        AppStatus status;
        /// Raw values of the channels whose sources failed ("github", "community").
        std::vector<std::string> failedSources;
        /// What each source said, one report per channel.
        std::vector<SourceReport> sourceReports;
        /// A page where the vendor offers the application, when no source covers it.
        std::optional<Url> vendorPage;
    };
    struct ProbeResult {
        AppStatus status;
        /// A source met a rate limit during this resolution.
        bool rateLimited = false;
    };

    /// Resolves one application: routing, all sources asked at once, judging, closing steps.
    /// `context` may carry a rate-limit witness; the pass adds the application (for the
    /// connection log) and each source's provenance sink itself.
    Resolution resolveWithDiagnostics(const InstalledApp& app, std::stop_token stop,
                                      const SourceContext& context = {}) const;
    /// The status alone.
    AppStatus resolve(const InstalledApp& app, std::stop_token stop,
                      const SourceContext& context = {}) const;
    /// The status, and whether any source of this resolution (and no other) met a rate limit.
    ProbeResult probe(const InstalledApp& app, std::stop_token stop,
                      const SourceContext& context = {}) const;
    /// The first non-empty release history of the sources, in source order; empty when none.
    std::vector<RemoteRelease> releaseHistory(const InstalledApp& app, std::stop_token stop,
                                              const SourceContext& context = {}) const;

    // --- The routes that settle an application without the general sources ---

    /// An App Store application: the store's release only; never counted as failed. Without a
    /// store source the check fails visibly rather than reading as looked after by the store.
    Resolution resolveStoreApp(const InstalledApp& app, std::stop_token stop,
                               const SourceContext& context) const;
    /// An application registered with Microsoft AutoUpdate: its source alone, held back while
    /// AutoUpdate on this Mac does not offer the release yet.
    Resolution resolveMicrosoftApp(const InstalledApp& app, std::stop_token stop,
                                   const SourceContext& context) const;

    /// Asks one source, bounded by `sourceTimeLimit`, and turns its answer or error into an
    /// outcome; a rate limit is noted on the context's witness. Throws only `CancelledError`.
    SourceOutcome ask(const std::shared_ptr<UpdateSource>& source, const InstalledApp& app,
                      std::stop_token stop, const SourceContext& context) const;
    Date now() const;

    /// The sources and readers this resolver was built without, by field (and source position)
    /// name, in field order. Later areas provide them; until they do, each resolving pass names
    /// them once in the log, so an absent piece is never mistaken for an answer.
    std::vector<std::string> absentPieces() const;

    // --- Reading the fields; an absent preference reader reads false ---

    bool copyRuns(const InstalledApp& app) const;
    bool ownUpdaterCanReplaceCopy(const InstalledApp& app) const;
    static bool read(const PreferenceReader& reader) {
        return reader ? reader() : false;
    }

    // --- Shared pieces of a pass ---

    /// A refusal is never downgraded by a later decline of the same channel.
    static void noteDecline(SourceDeclinedKind kind, UpdateChannel channel, DeclineMap& declines);
    /// The HTTP client's or the GitHub source's rate limit, whatever its wait.
    static bool isRateLimit(const std::exception& error);
    /// Marks the update unverifiable when nothing (checksum, feed signature, signed installed
    /// copy with a team) can vouch for its download.
    void markVerifiability(AvailableUpdate& update, std::stop_token stop) const;

    // --- Crowd fallback, catalogue entries, vendor pages ---

    /// Whether the crowd's versions may answer for the application, given the reports so far.
    bool crowdMayStandIn(const InstalledApp& app, const std::vector<SourceReport>& beside,
                         const DeclineMap& declineKinds,
                         const std::vector<UpdateChannel>& failedChannels, std::stop_token stop,
                         const SourceContext& context) const;
    /// Whether the crowd may be asked about the application at all.
    bool crowdMayBeAsked(const InstalledApp& app) const;
    /// The first managed entry the maker's catalogues hold (curated first, then Vesk).
    std::optional<std::pair<UpdateChannel, ManagedSource>> catalogueManagedSource(
        const InstalledApp& app, std::stop_token stop, const SourceContext& context) const;
    /// The vendor's download page: the supported-app catalogue's, else the first service's.
    std::optional<Url> firstVendorPage(const InstalledApp& app, std::stop_token stop) const;
    /// The crowd offer, when the release updates a copy whose version can be read. The offer
    /// never carries a download: other Macs' versions are shown, never installed from.
    static std::optional<AvailableUpdate> crowdUpdate(const RemoteRelease& release,
                                                      const InstalledApp& app);
    static SourceReport crowdReport(const RemoteRelease& release);

    // --- Homebrew look-ups and the download label ---

    /// What a download's file name says about its processor, for this build's architecture.
    DownloadArchitecture downloadLabel(const RemoteRelease& release) const;
    /// The cask verdict attached to an update of a Homebrew-installed copy.
    std::optional<HomebrewCaskVerdict> homebrewCask(const InstalledApp& app,
                                                    std::stop_token stop) const;
    /// What Homebrew knows of the newest version of an application another updater manages.
    std::vector<SourceReport> newestVersionReports(const InstalledApp& app, std::stop_token stop,
                                                   const SourceContext& context) const;

    /// The first source reporting `channel`, or null.
    std::shared_ptr<UpdateSource> firstSource(UpdateChannel channel) const;

  private:
    // The general pass and its closing steps (ResolvingPass.cpp).
    SourceOutcome collect(const Task<std::optional<RemoteRelease>>& question, UpdateChannel channel,
                          const InstalledApp& app, std::chrono::steady_clock::time_point deadline,
                          std::stop_token stop, const SourceContext& context) const;
    Resolution generalPass(const InstalledApp& app, std::stop_token stop,
                           const SourceContext& context) const;
    /// The crowd source's answer: its release, or none (`empty` when it had nothing to say
    /// rather than failing or declining, which `askCrowd` has already noted).
    struct CrowdAnswer {
        std::optional<RemoteRelease> release;
        bool empty = false;
    };
    CrowdAnswer askCrowd(JudgingState& state, std::stop_token stop,
                         const SourceContext& context) const;
    AppStatus closeSelfUpdating(JudgingState& state, const RankedRelease& candidate,
                                bool installersVersion, bool crowd, std::stop_token stop,
                                const SourceContext& context) const;
    void closeWithoutAnswer(JudgingState& state,
                            const std::optional<std::pair<UpdateChannel, ManagedSource>>& entry,
                            Resolution& result, std::stop_token stop,
                            const SourceContext& context) const;
};

}  // namespace quellmark
