#pragma once
// The inspector model's status section and notes for one application: its home page, the
// explainer of its status, how it was installed, where its update information comes from, the
// notes on an offered update (self-updating, stability, App Store version, Homebrew origin), and
// why an offered update is left out of the lists (`heldBackReason`, `heldBackNote`).
// Thread contract: pure functions of their arguments (the current time is passed in); any thread.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/models/InstallOrigin.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {
struct UpdatePreferences;
}

namespace quellmark::InspectorModel {

/// The developer's own https page before a GitHub page, from the row's source reports (the
/// sparkle, curated, vesk, homebrew, github and community reports first, one each).
std::optional<Url> homePage(const ScanResult::StoredStatus& status);
/// Why the row stands as it does, when there is something to explain.
std::optional<std::string> explainer(const ScanResult::StoredStatus& status);

InstallOrigin installedVia(const ScanResult::StoredStatus& status,
                           const std::vector<HomebrewPackage>& packages);
/// "Homebrew as <token>", or the origin's name.
std::string installationValue(const ScanResult::StoredStatus& status,
                              const std::vector<HomebrewPackage>& packages);
/// "Installed via " and the value.
std::string installationDetail(const ScanResult::StoredStatus& status,
                               const std::vector<HomebrewPackage>& packages);

std::optional<std::string> updateInformationValue(const ScanResult::StoredStatus& status);
std::optional<std::string> updateInformationSource(const ScanResult::StoredStatus& status);
std::optional<std::string> updateInformationDetail(const ScanResult::StoredStatus& status);

std::optional<std::string> selfUpdatingNote(const AvailableUpdate& update);
std::optional<std::string> stabilityNote(const AvailableUpdate& update);
std::optional<std::string> storeVersionNote(const AvailableUpdate& update, Date now);
std::optional<std::string> originNote(const ScanResult::StoredStatus& status);

/// Why an offered update is left out of the lists, first that applies.
struct HeldBackReason {
    struct IgnoredForTag {
        std::string tag;
        friend bool operator==(const IgnoredForTag&, const IgnoredForTag&) = default;
    };
    struct Pinned {
        VersionPin pin;
        friend bool operator==(const Pinned&, const Pinned&) = default;
    };
    struct Snoozed {
        Date until;
        friend bool operator==(const Snoozed&, const Snoozed&) = default;
    };
    struct Skipped {
        std::string version;
        friend bool operator==(const Skipped&, const Skipped&) = default;
    };
    struct RecordedInstalled {
        std::string label;
        friend bool operator==(const RecordedInstalled&, const RecordedInstalled&) = default;
    };
    struct HomebrewDeclined {
        std::string sentence;
        friend bool operator==(const HomebrewDeclined&, const HomebrewDeclined&) = default;
    };
    struct OnlyTheBuild {
        std::string installed;
        std::string offered;
        friend bool operator==(const OnlyTheBuild&, const OnlyTheBuild&) = default;
    };
    struct Ignored {
        friend bool operator==(const Ignored&, const Ignored&) = default;
    };
    struct HomebrewTurnedOff {
        friend bool operator==(const HomebrewTurnedOff&, const HomebrewTurnedOff&) = default;
    };
    struct Unexplained {
        friend bool operator==(const Unexplained&, const Unexplained&) = default;
    };
    using Value =
        std::variant<IgnoredForTag, Pinned, Snoozed, Skipped, RecordedInstalled, HomebrewDeclined,
                     OnlyTheBuild, Ignored, HomebrewTurnedOff, Unexplained>;
    Value value;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    friend bool operator==(const HeldBackReason&, const HeldBackReason&) = default;
};

/// None when the preferences offer the update at `now`.
std::optional<HeldBackReason> heldBackReason(const AvailableUpdate& update,
                                             const UpdatePreferences& preferences, Date now);
/// The sentence for the reason; none when nothing holds the update back.
std::optional<std::string> heldBackNote(const AvailableUpdate& update,
                                        const UpdatePreferences& preferences, Date now);

}  // namespace quellmark::InspectorModel
