#pragma once
// How an application came onto this Mac. Derived from the installed-application record, never
// stored there.
// Thread contract: a plain value; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

enum class InstallOrigin : std::uint8_t {
    direct,      // installed outside a package manager
    homebrew,    // owned by an installed Homebrew cask
    appStore,    // installed and licensed by the Mac App Store
    setapp,      // installed and managed by Setapp
    testFlight,  // installed by TestFlight
};

/// Every case in declaration order.
inline constexpr std::array<InstallOrigin, 5> kAllInstallOrigins = {
    InstallOrigin::direct, InstallOrigin::homebrew,   InstallOrigin::appStore,
    InstallOrigin::setapp, InstallOrigin::testFlight,
};

/// The text value: the case name.
std::string_view rawValue(InstallOrigin origin);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<InstallOrigin> installOriginFromRawValue(std::string_view text);

/// The shown name ("Direct", "Homebrew", "Mac App Store", "Setapp", "TestFlight"). Homebrew,
/// Setapp and TestFlight are proper names and are not translated.
std::string displayName(InstallOrigin origin);
/// One sentence that explains the origin.
std::string explainer(InstallOrigin origin);

}  // namespace quellmark
