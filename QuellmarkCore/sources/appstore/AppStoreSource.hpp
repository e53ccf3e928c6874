#pragma once
// The update source of applications installed from the Mac App Store. Asked about one application
// it answers the release the store offers for it, or nothing. It brings together the App Store's
// public lookup service and product pages (the lookup, run as a task of its own), the updates the
// store agent of this Mac lists as waiting (`AppStoreOfferLedger`), which confirm or doubt an offer
// and stand in when the lookup has no answer, and two caches: answers per application and the
// ledger, each kept for `cacheLifetime`, with concurrent questions about one application joined
// into one lookup.
//
// Thread contract: `latestRelease` may be called from any number of worker threads at once (it
// blocks on the network and on the agent's database tool). One mutex guards the caches and the
// running lookups; it is never held while calling out, so the caches may change across any wait
// and are read again after it. Lookups run on the shared pool holding copies of what they need;
// the destructor stops and joins those still running.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/StoreLookupGap.hpp"
#include "QuellmarkCore/models/UpdateSource.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreOfferLedger.hpp"
#include "QuellmarkCore/sources/appstore/LenientByteCount.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

enum class AppStoreLookupErrorKind { macPageUnreadable };

/// The store has records for the application but its Mac page could not be read, and the store
/// agent knows no update either.
class AppStoreLookupError : public KindedError<AppStoreLookupErrorKind> {
  public:
    using Kind = AppStoreLookupErrorKind;
    static AppStoreLookupError macPageUnreadable();
    friend bool operator==(const AppStoreLookupError& a, const AppStoreLookupError& b) {
        return a.kind() == b.kind();
    }

  private:
    using KindedError::KindedError;
};

class AppStoreSource : public UpdateSource {
  public:
    /// The App Store's public lookup service.
    static constexpr std::string_view kLookupBase = "https://itunes.apple.com/lookup";
    /// The App Store web site, which serves the product pages.
    static constexpr std::string_view kStoreWebHost = "apps.apple.com";
    /// How long a cached answer and a cached ledger reading stay fresh.
    static constexpr std::chrono::seconds kCacheLifetime{3'600};

    /// What one lookup found: a release, or why there is none.
    struct Answer {
        std::variant<RemoteRelease, StoreLookupGap> value;

        static Answer release(RemoteRelease release) { return Answer{std::move(release)}; }
        static Answer nothing(StoreLookupGap gap) { return Answer{gap}; }
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    /// The lookup service's response. Every key of a result is optional; a present value of
    /// another JSON type than its own makes the whole response unreadable, except the size.
    struct Lookup {
        struct Result {
            std::optional<std::int64_t> trackId;
            std::optional<std::string> version;
            std::optional<std::string> bundleId;
            std::optional<std::string> kind;
            std::optional<std::string> trackViewUrl;
            std::optional<std::string> releaseNotes;
            std::optional<std::string> minimumOsVersion;
            std::optional<std::vector<std::string>> supportedDevices;
            std::optional<std::string> currentVersionReleaseDate;
            std::optional<LenientByteCount> fileSizeBytes;
            friend bool operator==(const Result&, const Result&) = default;
        };
        std::vector<Result> results;

        /// Throws `JsonDecodeError` when the bytes are not such a response.
        static Lookup decode(std::string_view body);
    };

    /// What one lookup is given, copied in when it starts.
    struct LookupInputs {
        Url lookupBase;
        /// The application's identifier (`InstalledApp::id`).
        std::string key;
        /// Upper case.
        std::string region;
        std::string hourStamp;
        std::shared_ptr<HTTPClient> client;
        bool isWrapped = false;
        /// The agent's ledger; handed over for wrapped applications only.
        std::optional<AppStoreOfferLedger> ledger;
        std::string bundleID;
        /// The moment the hour stamp was made from.
        Date now{};
        std::string installedVersion;
        std::optional<std::string> runningOS;
        bool runsOnIntel = false;
        bool hasStoreReleaseID = false;
        /// For the connection log.
        RequestContext request;
    };

    /// The address of an application's Mac page, and the same with the hour stamp added.
    struct MacPage {
        Url canonical;
        Url request;
    };

    /// Reads the agent's ledger (blocking; a stop ends it with no ledger).
    using ReadOffers = std::function<std::optional<AppStoreOfferLedger>(std::stop_token)>;
    /// The agent's last check for updates; cheap, starts no process.
    using ListCheckedAt = std::function<std::optional<Date>()>;
    /// Whether the bundle at a file URL is an iPhone or iPad application wrapped for the Mac.
    using IsWrapped = std::function<bool(const Url& bundle)>;

    struct Settings {
        std::shared_ptr<HTTPClient> client;
        /// Upper-cased by the source.
        std::string region = "US";
        std::optional<std::string> runningOS;
        /// The processor this build is made for; only "arm64" counts as Apple silicon.
        std::string architecture;
        Url lookupBase;
        std::chrono::nanoseconds cacheLifetime = kCacheLifetime;
        /// Dates and ages; the system clock when absent.
        std::shared_ptr<Clock> clock;
        ReadOffers readOffers;
        ListCheckedAt listCheckedAt;
        IsWrapped isWrapped;
        /// Where lookups run; the shared pool when absent.
        TaskPool* pool = nullptr;
    };

    explicit AppStoreSource(Settings settings);
    ~AppStoreSource() override;
    AppStoreSource(const AppStoreSource&) = delete;
    AppStoreSource& operator=(const AppStoreSource&) = delete;

    UpdateChannel channel() const override { return UpdateChannel::appStore; }

    /// The release the store offers, or none. Throws the lookup's error, or
    /// `AppStoreLookupError`, only when the store agent knows no update either; `CancelledError`
    /// when `stop` is requested.
    std::optional<RemoteRelease> latestRelease(const InstalledApp& app, std::stop_token stop,
                                               const SourceContext& context) override;

    /// One question to the App Store about one application. Throws only the HTTP client's errors
    /// and `JsonDecodeError`, as they come.
    static Answer lookUpAnswer(const LookupInputs& inputs, std::stop_token stop);
    /// Path "/<region in lower case>/app/id<storeID>" with "platform=mac"; none when no URL forms.
    static std::optional<MacPage> macPage(std::string_view region, std::int64_t storeID,
                                          std::string_view hour);
    /// The whole hours since 1970 in decimal: it changes once an hour.
    static std::string hourStamp(Date now);
    /// The agent says the version in question is the one that does not run on Intel, and this
    /// build is not for Apple silicon.
    static bool needsAppleSilicon(const AppStoreOfferLedger::WaitingUpdate& waiting,
                                  std::string_view version, std::string_view architecture);
    /// The region of the user's locale in upper case, "US" when it names none.
    static std::string localeRegion();

    const std::string& region() const noexcept { return settings_.region; }

  private:
    using Monotonic = std::chrono::steady_clock::time_point;
    struct CacheEntry {
        RemoteRelease release;
        Monotonic at;
        std::optional<Monotonic> list;
    };
    struct OffersReading {
        std::optional<AppStoreOfferLedger> ledger;
        Monotonic at;
        std::optional<Date> checked;
    };
    /// A lookup's result: an answer, or the error it threw.
    using Outcome = std::variant<Answer, std::exception_ptr>;

    std::optional<AppStoreOfferLedger> ledger(std::stop_token stop);
    std::optional<RemoteRelease> releaseFromThisMac(const InstalledApp& app, bool isWrapped,
                                                    StoreLookupGap gap, std::stop_token stop);
    std::optional<RemoteRelease> settle(const Outcome& outcome, const InstalledApp& app,
                                        bool isWrapped, std::optional<Monotonic> judgedBy,
                                        std::stop_token stop);
    static Outcome outcomeOf(const Task<Answer>& task, std::stop_token stop);
    bool isFresh(Monotonic at) const;

    Settings settings_;
    mutable std::mutex mutex_;  // guards the four below
    std::map<std::string, CacheEntry> cache_;
    std::map<std::string, Task<Answer>> inFlight_;
    std::optional<OffersReading> offers_;
    std::vector<Task<Answer>> started_;  // every lookup not yet seen to end, joined at the end
};

}  // namespace quellmark
