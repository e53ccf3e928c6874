#pragma once
// The sentences the resolver puts into source reports when it does not simply offer a source's
// newest answer: why a source failed, and why a release it found is withheld.
//
// Sentences are lower-case without a final full stop (unless they begin with a proper name) and
// go through `tr` with their values in place. Decisions never compare them.
//
// Time of day is worded in a locale and time zone (`DateWording`), given explicitly so that the
// sentences are the same on every machine in tests; `DateWording::current()` is the user's.
//
// Thread contract: static pure functions without shared state; any thread at once.

#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/support/Date.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class ReasonSentences {
  public:
    ReasonSentences() = delete;

    /// The locale and time zone times are worded in; empty texts mean the process's own.
    struct DateWording {
        std::string locale;    // ICU locale name, "en_US", "de_DE"
        std::string timeZone;  // zone identifier, "Europe/Berlin"
        static DateWording current() { return {}; }
    };

    // --- Why a source failed ---

    /// The sentence for the error a source threw. A source's own refusal passes unchanged; the
    /// errors of the HTTP client, the transport and the GitHub, curated-catalogue, Sparkle and
    /// appcast readers are worded by their kind; any other error gives its own description (an
    /// error of ours its shown sentence), and only one without any text a plain sentence.
    static std::string reason(const std::exception& error, Date now,
                              const DateWording& wording = DateWording::current());

    /// When a rate limit ends: the time alone when it ends on the day of `now`, the short date and
    /// time otherwise. None without a number of seconds.
    static std::optional<std::string> limitEnds(
        std::optional<std::int64_t> afterSeconds, Date now,
        const DateWording& wording = DateWording::current());

    // The wording of each source error, by its payload; the source errors' owners route their
    // cases here.
    static std::string appStoreMacPageUnreadable();
    /// The resolver has no App Store source to ask.
    static std::string storeSourceUnavailable();
    static std::string httpRateLimited(std::optional<std::int64_t> retryAfterSeconds, Date now,
                                       const DateWording& wording = DateWording::current());
    static std::string httpStatus(std::int64_t code);

    /// A transport failure as the person reads it (a whole sentence, as the system words such
    /// failures); the library's own text stays in the log.
    static std::string urlErrorDescription(URLErrorKind kind);
    static std::string gitHubRateLimited(std::optional<std::int64_t> retryAfterSeconds,
                                         GitHubCredential credential, Date now,
                                         const DateWording& wording = DateWording::current());
    static std::string gitHubInvalidRepository();
    static std::string gitHubInvalidResponse();
    static std::string gitHubNoCompatibleAsset();
    static std::string gitHubAmbiguousAssets();

    static std::string electronUnsupportedProvider(std::string_view provider);
    static std::string electronFeedNotFound(std::string_view file, std::string_view address);
    static std::string electronNoChannelFile(std::string_view channel, std::string_view file,
                                             std::string_view address);
    static std::string electronInvalidConfiguration();
    static std::string feedIsWebPage();  // Electron and Sparkle alike
    static std::string electronNoVersionInFeed();
    static std::string electronNoDownloadInFeed();
    static std::string electronNoAppArchive();
    static std::string electronMalformedDigest();
    static std::string electronInsecureDownload();
    static std::string electronAmbiguousAssets();

    static std::string manualInvalidOverride();
    static std::string curatedBadSignature();
    static std::string curatedBadRule();
    static std::string curatedNotPublished();
    static std::string sparkleNoCompatibleItems();
    static std::string sparkleInsecureFeed();
    static std::string microsoftUnknownChannel(std::string_view channel);
    static std::string microsoftInvalidManifest();
    static std::string appcastMalformed();
    /// For a failure that carries no description at all.
    static std::string unexpectedFailure();

    // --- Why a release is withheld ---

    static std::string ownFeedOtherLineReason(std::string_view version, std::string_view caskFolder,
                                              std::string_view feedFolder);
    static std::string ownFeedBuildReason(std::string_view version, std::string_view feedBuild,
                                          std::string_view caskBuild);
    static std::string ownFeedNamesReason(std::string_view version);
    static std::string ownFeedStableReason(std::string_view version);
    static std::string ownFeedOlderBuildReason(std::string_view version, std::string_view feedBuild,
                                               std::string_view installedBuild);
    static std::string ownUpdaterReason(std::string_view version);
    static std::string perMacOSReason(std::string_view version, std::string_view major);
    static std::string awaitsHomebrewReason(std::string_view version);
    static std::string ownFeedAppleSiliconReason();
    static std::string demoEditionReason();
    static std::string perMacRolloutReason();
    static std::string installersVersionReason(std::string_view token, std::string_view app,
                                               std::string_view version);
    static std::string downloadIsInstalledReason(std::string_view installedVersion);
    static std::string storeNeedsNewerMacOSReason(std::string_view macOS);
    static std::string stagedRolloutReason(std::string_view version);
    /// Homebrew's newest version of an application another updater manages is Apple-silicon only.
    static std::string appleSiliconOnlyReason();
    /// The store's newer release is an iPhone and iPad app its developer withdrew from the Mac.
    static std::string noLongerOfferedForMacReason();
};

}  // namespace quellmark
