#pragma once
// Who this program is: the names other parts build identifiers, labels and folders from.

#include <string_view>

namespace quellmark {

/// The application's bundle identifier; logs, queue labels and helper names derive from it.
inline constexpr std::string_view kBundleIdentifier = "com.quellmark.Quellmark";

/// The bundle identifier without its last dot-separated component ("com.quellmark").
inline constexpr std::string_view kOrganisationPrefix = "com.quellmark";

/// The program's shown name, and the name of its support folder.
inline constexpr std::string_view kAppName = "Quellmark";

/// This build's version (set by the build from the project version).
#ifdef QUELLMARK_VERSION
inline constexpr std::string_view kAppVersion = QUELLMARK_VERSION;
#else
inline constexpr std::string_view kAppVersion = "0.0.0";
#endif

}  // namespace quellmark
