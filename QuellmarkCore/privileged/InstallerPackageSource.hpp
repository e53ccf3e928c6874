#pragma once
// Where this build's pinned installer package is published: the release folder named in the
// application's Info.plist, the package's file name and its download address, and whether a
// download is possible at all.
//
// One rule decides both whether a download is offered and whether its address can be made: a
// release folder is usable only as an https URL with a host, ending in "/", without a query or a
// fragment. A folder that passed the first question never fails the second.
//
// Thread contract: pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark::installer_package {

/// The Info.plist key that names the release folder.
inline constexpr std::string_view releaseFolderKey = "QuellmarkInstallerReleaseFolder";
/// Package sizes accepted, in bytes.
inline constexpr std::uint64_t smallestPackageBytes = 1;
inline constexpr std::uint64_t largestPackageBytes = 200'000'000;

/// "Quellmark-Installer-<version>.pkg".
std::string packageName(std::string_view pinnedVersion);

/// The release folder from the Info.plist value, or nothing when the value is absent or not a
/// usable folder (see above; the scheme compares in any case).
std::optional<Url> releaseFolder(std::optional<std::string_view> infoValue);

/// The folder with the package name appended; nothing for a folder that is not usable or a
/// version that is empty or holds "/".
std::optional<Url> downloadURL(const Url& releaseFolder, std::string_view pinnedVersion);

/// True exactly when the build pins a package whose address can be made from the folder.
bool canDownload(const std::optional<std::string>& pinnedVersion,
                 std::optional<std::string_view> releaseFolderValue);

}  // namespace quellmark::installer_package
