#pragma once
// Small values the preferences record keeps per application: holds, satisfied releases, version
// pins, failures of unattended runs, declined Homebrew upgrades, and the cadence of notices, with
// their JSON forms. The questions the offer decisions ask of them (does a hold block a version,
// does a satisfied release or a declined upgrade cover an offer, does a pin hold it) are answered
// in OfferDecisions.cpp and VersionPins.cpp.
// Thread contract: plain values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/preferences/StringEnum.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct AvailableUpdate;
struct HomebrewPackage;
struct InstalledApp;
struct RemoteRelease;

/// The person's skip or snooze of one application's updates.
struct UpdateHold {
    std::optional<std::string> skippedVersion;
    std::optional<Date> snoozeUntil;

    /// A snooze date in the past still makes the hold non-empty.
    bool isEmpty() const noexcept { return !skippedVersion && !snoozeUntil; }

    /// A snooze that ends after `now` blocks every version; otherwise the skipped version blocks
    /// a version that compares the same ("2.0" and "2.0.0").
    bool blocks(std::string_view version, Date now) const;

    friend bool operator==(const UpdateHold&, const UpdateHold&) = default;
};

/// A release that counts as installed, so that it and anything older is not offered.
struct SatisfiedRelease {
    std::string version;
    std::optional<std::string> build;

    /// The version as given; the build trimmed of white space and line breaks, none when empty.
    static SatisfiedRelease made(std::string version, std::optional<std::string_view> build);
    /// The release's version and build, cleaned as `made` does.
    static SatisfiedRelease of(const RemoteRelease& release);
    /// What the engine records after an install whose bundle did not show the new version: the
    /// release, when the update was no rollback, the landed short version did not move and the
    /// release would still be offered over the landed copy; none otherwise.
    static std::optional<SatisfiedRelease> afterInstall(const AvailableUpdate& update,
                                                        const InstalledApp& landed);
    /// The offer is covered: not newer than this release (builds deciding equal versions; the
    /// installed build stands in for a missing one while the installed version is this one).
    bool holds(const AvailableUpdate& update) const;
    /// "2.1 (345)" when this has a build and `release` is the same version, else "2.1".
    std::string label(const RemoteRelease& release) const;

    friend bool operator==(const SatisfiedRelease&, const SatisfiedRelease&) = default;
};

/// A version at which the person keeps one application or Homebrew package.
struct VersionPin {
    enum class Scope { exact, line };
    /// The longest note, in characters, once cleaned.
    static constexpr std::size_t reasonLimit = 120;

    std::string version;  // untrimmed
    Scope scope = Scope::exact;
    std::optional<std::string> reason;
    std::optional<std::string> movedFrom;

    /// A pin with its note cleaned and no `movedFrom`.
    static VersionPin made(std::string version, Scope scope, std::optional<std::string_view> reason);
    /// A note as stored: one line, trimmed of blanks, at most `reasonLimit` characters; none when
    /// nothing is left.
    static std::optional<std::string> cleaned(std::optional<std::string_view> note);
    /// The major-line label ("10.3.1" gives "10.x"); none unless a dotted part follows the
    /// leading major number ("10" and "10." give none).
    static std::optional<std::string> lineLabel(std::string_view version);
    /// The scopes a pin menu may offer for an application, in order; none for the program itself
    /// (`selfBundleID`) or an application without an installed version.
    static std::vector<Scope> scopes(const InstalledApp& app, const AvailableUpdate* update,
                                     std::optional<std::string_view> selfBundleID);
    /// The same for a Homebrew package: none without an installed version, only `exact` for a
    /// formula or when the offer jumps to an implausible version.
    static std::vector<Scope> scopes(const HomebrewPackage& package);

    /// The first number of the version.
    std::optional<std::int64_t> major() const;
    /// Whether the pin holds back an offer of `offered` over the installed version.
    bool holds(std::string_view installed, std::string_view offered) const;
    /// The same for an update; a `line` pin reads the update's own major numbers.
    bool holds(const AvailableUpdate& update) const;
    /// The pin after an Update Once landed `version`; a `line` pin is kept when the version has
    /// no line label.
    VersionPin moved(std::string version) const;

    /// "10.x" for a `line` pin (the major number and ".x" when the label cannot be read); none
    /// for an `exact` pin or a version without a number.
    std::optional<std::string> lineName() const;
    /// "Pinned to 10.x" or "Pinned at 1.2".
    std::string label() const;
    /// The note of a pin Homebrew itself keeps.
    static std::string pinnedInHomebrew();
    /// The label, the note and "Holding back <offered>", joined with " · ".
    std::string rowLine(std::optional<std::string_view> holdingBack) const;

    friend bool operator==(const VersionPin&, const VersionPin&) = default;
};

template <>
struct StringEnumNames<VersionPin::Scope> {
    static constexpr std::array<std::string_view, 2> names{"exact", "line"};
};

/// The version an unattended run failed to install for one application or Homebrew package.
struct AutomaticRunFailure {
    std::string version;
    std::optional<std::string> build;
    Date at;  // when the failing run started

    friend bool operator==(const AutomaticRunFailure&, const AutomaticRunFailure&) = default;
};

/// A cask upgrade for which Homebrew installed nothing, saying the copy on disk is already what
/// the cask offers: kept per cask key, so that the offer stays out of the lists while the copy and
/// the cask stay as they were.
struct HomebrewUpgradeDecline {
    std::string cask;     // the cask's full name
    std::string record;   // the version Homebrew recorded as installed
    std::string offered;  // the cask's version, with its build after a comma when it has one
    std::string bundleVersion;
    std::optional<std::string> bundleBuild;
    Date declinedAt{};

    /// The endings of Homebrew's "Not upgrading <cask>, ..." that mean the copy is current.
    static constexpr std::array<std::string_view, 3> currentReasons{
        "no newer app version was detected", "the latest version is already installed",
        "the downloaded artifact has not changed"};

    /// A bundle's short version and build, as `judged` reads them.
    struct BundleVersions {
        std::string shortVersion;
        std::optional<std::string> build;
    };
    using BundleVersionsReader =
        std::function<std::optional<BundleVersions>(const std::string& appPath)>;

    HomebrewUpgradeDecline() = default;
    /// The build is trimmed of white space and dropped when nothing is left.
    HomebrewUpgradeDecline(std::string cask, std::string record, std::string offered,
                           std::string bundleVersion, std::optional<std::string> bundleBuild,
                           Date declinedAt);

    /// A cask key: the token lower-cased with a leading "homebrew/cask/" removed.
    static std::string key(std::string_view token);
    /// Some line of Homebrew's output says it is not upgrading the cask (by the token as given or
    /// its last "/" piece) for one of `currentReasons`; exact, case-sensitive.
    static bool declined(std::string_view token, std::string_view output);
    /// The decline a cask upgrade's output shows: for a cask with an installed version whose
    /// output `declined` it and one of whose application paths gives bundle versions (the first
    /// that does); none otherwise.
    static std::optional<HomebrewUpgradeDecline> judged(const HomebrewPackage& package,
                                                        std::string_view output, Date at,
                                                        const BundleVersionsReader& bundleVersions);
    /// The run's outcome for the application named.
    std::string runSentence(std::string_view app) const;
    /// `offered` up to its first comma ("2.1.0,4512" gives "2.1.0").
    std::string displayOffered() const;
    /// The same cut of any cask version: the first non-empty piece of one cut at the first
    /// comma (",9" gives "9"), or the text itself when none is left.
    static std::string displayOffered(std::string_view offered);
    /// The application's copy is still the one Homebrew judged: the same cask, recorded version,
    /// bundle version and build.
    bool copyIsTheOneJudged(const InstalledApp& app) const;
    /// The decline still covers `release`: the copy on disk is the one Homebrew judged and the
    /// release is not newer than the declined offer.
    bool holds(const RemoteRelease& release, const InstalledApp& app) const;
    /// The decline still covers the package beside the application: the same cask, still
    /// recorded at `record`, still offering exactly `offered`, and the copy is the one judged.
    bool holds(const HomebrewPackage& package, const InstalledApp& beside) const;
    /// Why the lists leave the declined release out.
    std::string heldSentence() const;

    friend bool operator==(const HomebrewUpgradeDecline&,
                           const HomebrewUpgradeDecline&) = default;
};

/// When notices of found updates go out.
enum class NotificationCadence { everyCheck, weekly };
template <>
struct StringEnumNames<NotificationCadence> {
    static constexpr std::array<std::string_view, 2> names{"everyCheck", "weekly"};
};

// JSON: the field names as keys. Optional fields are written only when present and may be missing
// or null when read; required ones missing, or a value of the wrong type, throw JsonDecodeError.
// Dates are seconds since 2001-01-01.
void to_json(nlohmann::json& j, const UpdateHold& hold);
void from_json(const nlohmann::json& j, UpdateHold& hold);
void to_json(nlohmann::json& j, const SatisfiedRelease& release);
void from_json(const nlohmann::json& j, SatisfiedRelease& release);
void to_json(nlohmann::json& j, const VersionPin& pin);
void from_json(const nlohmann::json& j, VersionPin& pin);
void to_json(nlohmann::json& j, const AutomaticRunFailure& failure);
void from_json(const nlohmann::json& j, AutomaticRunFailure& failure);
void to_json(nlohmann::json& j, const HomebrewUpgradeDecline& decline);
void from_json(const nlohmann::json& j, HomebrewUpgradeDecline& decline);

}  // namespace quellmark
