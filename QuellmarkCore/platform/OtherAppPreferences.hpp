#pragma once
// Reading another application's preferences, in place of the platform's preferences service:
// the property list "<domain>.plist" in the user's Preferences folder (paths::userPreferences(),
// so inside the platform root in tests). Only the current user's values for any host exist here,
// which is what these files hold.
//
// The domain usually comes from another application's Info.plist, so it is checked before it
// becomes a file name: empty, ".", "..", or anything holding "/" or a NUL reads nothing.
//
// Values an administrator or a configuration profile forces live apart, in the machine's managed
// preferences ("/Library/Managed Preferences/<domain>.plist" under the platform root); a machine
// that nobody manages has no such file, so nothing is forced there.
//
// Thread contract: stateless; any thread. Each call reads the file afresh.

#include "QuellmarkCore/platform/PropertyList.hpp"

#include <optional>
#include <string_view>

namespace quellmark::other_app_preferences {

enum class User { current };
enum class Host { any };

/// The value stored under `key` in `domain`, or nullopt when the file, the key or the domain
/// cannot be read.
std::optional<plist::Value> copyValue(std::string_view key, std::string_view domain, User user,
                                      Host host);

/// The value forced for `key` in `domain`, or nullopt when nothing forces it (no managed file, no
/// such key, or a domain that cannot be a file name).
std::optional<plist::Value> copyForcedValue(std::string_view key, std::string_view domain);

}  // namespace quellmark::other_app_preferences
