#pragma once
// Which look the application wears, what the look picker offers, how the windows take light or
// dark, and the launch rule that settles a user's first look. Only the types, their stored words
// and the rules: the look store owns the stored values.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

/// The built-in look.
enum class AppLook { classic, quellmark };
template <>
struct StringEnumNames<AppLook> {
    static constexpr std::array<std::string_view, 2> names{"classic", "quellmark"};
};

namespace app_look {
/// The user-defaults key of the worn built-in look's raw value.
inline constexpr std::string_view storageKey = "appLook";
/// No text, or a text that is no raw value, gives no look.
std::optional<AppLook> fromStored(const std::optional<std::string>& stored);
std::string summary(AppLook look);
}  // namespace app_look

/// What the look picker offers: the custom look is worn over the Quellmark look.
enum class LookChoice { quellmark, classic, custom };
template <>
struct StringEnumNames<LookChoice> {
    static constexpr std::array<std::string_view, 3> names{"quellmark", "classic", "custom"};
};

namespace look_choice {
AppLook look(LookChoice choice);
bool usesCustom(LookChoice choice);
/// The choice of the stored pair: classic ignores the custom flag.
LookChoice fromStored(AppLook look, bool usesCustom);
std::string displayName(LookChoice choice);
std::string summary(LookChoice choice);
}  // namespace look_choice

/// The AppKit appearance the whole application is set to; none follows the system.
std::optional<std::string_view> appKitAppearanceName(AppearanceChoice choice);

namespace look_introduction {

/// The user-defaults key of the Boolean that says whether the look notice is still owed.
inline constexpr std::string_view noticeOwedKey = "appLookNoticeOwed";

struct Situation {
    std::optional<std::string> stored;
    bool returningInstall = false;
    bool welcomeSuppressed = false;
    bool operator==(const Situation&) const = default;
};

struct Settlement {
    AppLook look = AppLook::quellmark;
    bool storesLook = false;
    bool owesNotice = false;
    bool operator==(const Settlement&) const = default;
};

/// Decides once, at launch, the look a user starts with and whether the notice is owed.
Settlement settle(const Situation& situation);
bool showsNotice(bool owed, AppLook look);
bool choosingEndsNotice(bool owed, AppLook chosen);

}  // namespace look_introduction

}  // namespace quellmark
