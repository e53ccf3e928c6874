#include "QuellmarkCore/privileged/InstallerPackageSource.hpp"

namespace quellmark::installer_package {

namespace {

bool isUsableReleaseFolder(const Url& folder) {
    return folder.scheme() == "https" && !folder.host().empty() && !folder.query() &&
           !folder.fragment() && folder.string().ends_with('/');
}

}  // namespace

std::string packageName(std::string_view pinnedVersion) {
    return "Quellmark-Installer-" + std::string(pinnedVersion) + ".pkg";
}

std::optional<Url> releaseFolder(std::optional<std::string_view> infoValue) {
    if (!infoValue || !infoValue->ends_with('/')) {
        return std::nullopt;
    }
    // The host as written: the URL parser would read "https:///a/" as the host "a".
    const auto authority = infoValue->find("://");
    if (authority == std::string_view::npos || infoValue->substr(authority + 3).starts_with('/')) {
        return std::nullopt;
    }
    auto folder = Url::parse(*infoValue);
    if (!folder || !isUsableReleaseFolder(*folder)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<Url> downloadURL(const Url& releaseFolder, std::string_view pinnedVersion) {
    if (!isUsableReleaseFolder(releaseFolder) || pinnedVersion.empty() ||
        pinnedVersion.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    auto address = Url::parse(releaseFolder.string() + packageName(pinnedVersion));
    if (!address || address->scheme() != "https" || address->host().empty() || address->query() ||
        address->fragment()) {
        return std::nullopt;
    }
    return address;
}

bool canDownload(const std::optional<std::string>& pinnedVersion,
                 std::optional<std::string_view> releaseFolderValue) {
    if (!pinnedVersion) {
        return false;
    }
    const auto folder = releaseFolder(releaseFolderValue);
    return folder && downloadURL(*folder, *pinnedVersion).has_value();
}

}  // namespace quellmark::installer_package
