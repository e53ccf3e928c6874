#pragma once
// Candidate appcast addresses for an application that carries the Sparkle updater but names no
// feed in its Info.plist, always in this order:
//   1. its own preferences, key "SUFeedURL" (in the domain "SUDefaultsDomain" names, else its
//      bundle identifier);
//   2. the maker's signed "appcasts.json", by the Homebrew cask that installed it, when the cask
//      source matched the application by that same installed cask;
//   3. https addresses in its executable that look like appcasts (at most 3, those without a
//      channel word first).
// Beside a known feed it also proposes sibling feeds of a named channel (beta, nightly, ...) from
// the executable, on the feed's own domain.
//
// It only proposes: the Sparkle source reads the candidates and decides. Nothing here logs or
// reports; every read that fails gives no candidate, and only cancellation escapes.
//
// Thread contract: a plain value of four functions, each callable from many threads at once; every
// operation may run for many applications at the same time. Bundle, preference and executable
// reads block the calling thread.

#include "QuellmarkCore/platform/OtherAppPreferences.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct InstalledApp;
class HomebrewCaskMatching;

class SparkleFeedRecovery {
  public:
    /// Where a candidate came from; the raw value is the provenance recorded for a release found
    /// through it.
    enum class Origin { defaults, homebrew, executable };
    static std::string_view rawValue(Origin origin) noexcept;
    /// Only "defaults", "homebrew" and "executable".
    static std::optional<Origin> origin(std::string_view raw) noexcept;

    struct Found {
        Url url;
        Origin origin;
        /// For executable candidates, the channel word of the address.
        std::optional<std::string> channel;

        friend bool operator==(const Found&, const Found&) = default;
    };

    /// Cask token to appcast address, from "appcasts.json"; empty when it cannot be had.
    using AppcastsFunction = std::function<std::map<std::string, Url>(std::stop_token)>;
    /// (domain, key) to another application's preference value when it is text.
    using DefaultsValueFunction = std::function<std::optional<std::string>(
        const std::string& domain, const std::string& key)>;
    /// The appcast-like addresses written into an executable file.
    using ExecutableURLsFunction =
        std::function<std::vector<Url>(const std::filesystem::path& executable)>;
    /// Reads one value: key, domain, user, host.
    using PreferenceReader = std::function<std::optional<plist::Value>(
        std::string_view key, std::string_view domain, other_app_preferences::User,
        other_app_preferences::Host)>;

    /// An empty `defaultsValue` reads the platform's preferences (`readDefaults` with
    /// `other_app_preferences::copyValue`); an empty `executableURLs` is `urlsInStrings`. No
    /// matcher: no Homebrew candidates.
    explicit SparkleFeedRecovery(AppcastsFunction appcasts,
                                 DefaultsValueFunction defaultsValue = {},
                                 std::shared_ptr<HomebrewCaskMatching> homebrewMatcher = nullptr,
                                 ExecutableURLsFunction executableURLs = {});

    AppcastsFunction appcasts;
    DefaultsValueFunction defaultsValue;
    std::shared_ptr<HomebrewCaskMatching> homebrewMatcher;
    ExecutableURLsFunction executableURLs;

    /// Every candidate in order: defaults, Homebrew (a cancelled match counts as none), then the
    /// executable's. Never throws.
    std::vector<Found> candidates(const InstalledApp& app, std::stop_token stop = {}) const;
    std::optional<Found> defaultsCandidate(const InstalledApp& app) const;
    /// Throws only `CancelledError`.
    std::optional<Found> homebrewCandidate(const InstalledApp& app,
                                           std::stop_token stop = {}) const;
    /// At most 3.
    std::vector<Found> executableCandidates(const InstalledApp& app) const;
    /// Sibling feeds of a named channel on `feed`'s domain; at most 3.
    std::vector<Found> betaFeedCandidates(const InstalledApp& app, const Url& feed) const;

    /// Asks `reader` for (key, domain, current user, any host); the value when it is text.
    static std::optional<std::string> readDefaults(const std::string& domain,
                                                   const std::string& key,
                                                   const PreferenceReader& reader);
    /// The appcast-like https addresses among the executable's address runs, for the slice this
    /// machine's hardware runs (`stringsCPU`).
    static std::vector<Url> urlsInStrings(const std::filesystem::path& executable);
    /// The same for a given Mach-O processor type.
    static std::vector<Url> urlsInStrings(const std::filesystem::path& executable,
                                          std::int32_t cpu);
    /// The slice read for a value of "hw.optional.arm64": 64-bit Arm for exactly 1, else x86-64.
    static std::int32_t stringsCPU(std::optional<std::int64_t> hardwareOptionalArm64) noexcept;
    static constexpr std::int32_t kCPUArm64 = 16777228;
    static constexpr std::int32_t kCPUX86_64 = 16777223;

    /// The first word of the host (without its last label), then of the path, that is one of
    /// `channelWords`.
    static std::optional<std::string> channelWord(const Url& url);
    /// The host's last two labels, lower-cased; nullopt with fewer than two.
    static std::optional<std::string> domain(const Url& url);
    /// An empty or "/" path and no query.
    static bool namesOnlyAServer(const Url& url);
    /// The 16 lower-case words that name a release channel in an address.
    static const std::set<std::string, std::less<>>& channelWords();
};

}  // namespace quellmark
