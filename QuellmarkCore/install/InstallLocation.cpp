#include "QuellmarkCore/install/InstallLocation.hpp"

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"

#include <system_error>

namespace quellmark {

namespace {

constexpr std::string_view kTranslocation = "/AppTranslocation/";

bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

std::string joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

}  // namespace

std::string_view InstallLocationVerdict::rawValue(MoveReason reason) noexcept {
    switch (reason) {
        case MoveReason::translocated:
            return "translocated";
        case MoveReason::readOnlyVolume:
            return "readOnlyVolume";
        case MoveReason::syncedFolder:
            return "syncedFolder";
        case MoveReason::downloads:
            return "downloads";
    }
    return "translocated";
}

InstallLocationVerdict InstallLocationVerdict::decide(const Facts& facts) {
    const auto offer = [](MoveReason reason) { return InstallLocationVerdict{OfferMove{reason}}; };
    if (isTranslocated(facts.path)) {
        return offer(MoveReason::translocated);
    }
    if (facts.onReadOnlyVolume) {
        return offer(MoveReason::readOnlyVolume);
    }
    if (isInSyncedFolder(facts.path, facts.home, facts.isUbiquitous)) {
        return offer(MoveReason::syncedFolder);
    }
    if (facts.path.starts_with(joined(facts.home, "/Downloads/"))) {
        return offer(MoveReason::downloads);
    }
    if (isInApplications(facts.path)) {
        if (facts.bundleWritable && facts.folderWritable) {
            return InstallLocationVerdict{Fine{}};
        }
        return InstallLocationVerdict{NeedsAdministrator{}};
    }
    return InstallLocationVerdict{Fine{}};
}

bool InstallLocationVerdict::isTranslocated(std::string_view path) {
    return contains(path, kTranslocation);
}

bool InstallLocationVerdict::isInSyncedFolder(std::string_view path, std::string_view home,
                                              bool isUbiquitous) {
    return isUbiquitous || path.starts_with(joined(home, "/Library/Mobile Documents/")) ||
           path.starts_with(joined(home, "/Library/CloudStorage/"));
}

bool InstallLocationVerdict::isInApplications(std::string_view path) {
    return path.starts_with("/Applications/") ||
           path.starts_with("/System/Volumes/Data/Applications/");
}

std::optional<std::string> InstallLocationVerdict::translocatedCopyInDownloads(
    std::string_view runningPath, std::string_view home,
    const std::function<bool(const std::string&)>& exists) {
    if (!isTranslocated(runningPath)) {
        return std::nullopt;
    }
    std::string_view path = runningPath;
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.ends_with(".app") || name.size() <= 4) {
        return std::nullopt;
    }
    std::string candidate = joined(home, "/Downloads/");
    candidate += name;
    if (exists && exists(candidate)) {
        return candidate;
    }
    return std::nullopt;
}

bool MovedCopyQuarantine::clear(const std::filesystem::path& bundle) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(bundle, error)) || error) {
        return false;
    }
    const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
    const auto* identifier = [&]() -> const std::string* {
        if (!info) {
            return nullptr;
        }
        const auto it = info->find("CFBundleIdentifier");
        return it == info->end() ? nullptr : it->second.as<std::string>();
    }();
    if (identifier == nullptr || *identifier != kBundleIdentifier) {
        return false;
    }
    xattr::remove(bundle, attribute);
    fs::recursive_directory_iterator items(bundle, fs::directory_options::none, error);
    if (error) {
        return true;
    }
    for (; items != fs::recursive_directory_iterator(); items.increment(error)) {
        if (error) {
            break;
        }
        xattr::remove(items->path(), attribute);
    }
    return true;
}

}  // namespace quellmark
