#pragma once
// A copy of the coverage-sharing consent in the user defaults, written from the preferences
// record whenever the controller's preferences change, so that a record that was lost or reset
// can be told from one whose owner never chose. A mirrored disclosure is never taken back.
//
// Thread contract: static functions over the given store; any thread the store allows.

#include <optional>
#include <string_view>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {

class UserDefaults;

/// The two consent markers of the record or of the mirror.
struct CoverageSharingMarker {
    bool disclosed = false;
    bool noticeOwed = false;
    friend bool operator==(const CoverageSharingMarker&, const CoverageSharingMarker&) = default;
};

class CoverageSharingMirror {
  public:
    CoverageSharingMirror() = delete;

    static constexpr std::string_view disclosedKey = "coverageSharingDisclosed";
    static constexpr std::string_view owedKey = "coverageSharingNoticeOwed";
    static constexpr std::string_view choiceKey = "coverageSharingChoice";

    /// The stored markers; an absent key reads as off.
    static CoverageSharingMarker read(const UserDefaults& defaults);
    /// The stored choice when it is a Boolean; none when absent or of another type.
    static std::optional<bool> readChoice(const UserDefaults& defaults);
    /// Mirrors the record: a disclosure is written once (settling a stored owed notice), an owed
    /// notice only over a mirror that holds neither; the choice follows a disclosed record.
    static void record(const UpdatePreferences& preferences, UserDefaults& defaults);
};

}  // namespace quellmark
