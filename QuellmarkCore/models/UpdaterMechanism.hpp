#pragma once
// Which updater an application bundle embeds; a stored field of the installed application.
// Which one a bundle gets is the bundle reader's decision.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark {

enum class UpdaterMechanism : std::uint8_t {
    sparkle,        // the Sparkle framework, with a declared feed
    sparkleNoFeed,  // the Sparkle framework, without a declared feed
    electron,       // the Electron framework
    squirrel,       // the Squirrel framework
    install4j,      // an install4j updater
    tauri,          // a Tauri updater
    keystone,       // Google's Keystone updater
    mas,            // nothing of its own: a Mac App Store application
    none,           // no recognised updater
};

/// Every case in declaration order.
inline constexpr std::array<UpdaterMechanism, 9> kAllUpdaterMechanisms = {
    UpdaterMechanism::sparkle,  UpdaterMechanism::sparkleNoFeed, UpdaterMechanism::electron,
    UpdaterMechanism::squirrel, UpdaterMechanism::install4j,     UpdaterMechanism::tauri,
    UpdaterMechanism::keystone, UpdaterMechanism::mas,           UpdaterMechanism::none,
};

/// The text value: the case name.
std::string_view rawValue(UpdaterMechanism value);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<UpdaterMechanism> updaterMechanismFromRawValue(std::string_view text);

/// JSON: the text value; any other text, or a value that is not a text, throws JsonDecodeError.
void to_json(nlohmann::json& j, UpdaterMechanism value);
void from_json(const nlohmann::json& j, UpdaterMechanism& value);

}  // namespace quellmark
