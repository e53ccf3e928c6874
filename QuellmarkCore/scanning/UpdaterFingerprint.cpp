#include "QuellmarkCore/scanning/UpdaterFingerprint.hpp"

#include <system_error>

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/platform/ExecutableStrings.hpp"
#include "QuellmarkCore/scanning/Install4jVersion.hpp"

namespace quellmark {
namespace {

bool existsAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

UpdaterMechanism UpdaterFingerprint::read(const std::filesystem::path& bundle,
                                          const plist::Dictionary& infoPlist, bool hasMASReceipt,
                                          std::int32_t runningArchitecture) {
    if (hasMASReceipt) {
        return UpdaterMechanism::mas;
    }
    if (infoPlist.contains("KSProductID") || infoPlist.contains("KSUpdateURL")) {
        return UpdaterMechanism::keystone;
    }
    if (Install4jVersion::parametersFile(bundle, infoPlist)) {
        return UpdaterMechanism::install4j;
    }
    const auto frameworks = bundle / "Contents" / "Frameworks";
    if (existsAt(frameworks / "Sparkle.framework")) {
        const auto feed = infoPlist.find("SUFeedURL");
        return feed != infoPlist.end() && feed->second.is<std::string>()
                   ? UpdaterMechanism::sparkle
                   : UpdaterMechanism::sparkleNoFeed;
    }
    if (existsAt(frameworks / "Electron Framework.framework")) {
        return existsAt(frameworks / "Squirrel.framework") ? UpdaterMechanism::squirrel
                                                           : UpdaterMechanism::electron;
    }
    if (isTauri(bundle, infoPlist, runningArchitecture)) {
        return UpdaterMechanism::tauri;
    }
    return UpdaterMechanism::none;
}

bool UpdaterFingerprint::isTauri(const std::filesystem::path& bundle,
                                 const plist::Dictionary& infoPlist,
                                 std::int32_t runningArchitecture) {
    const auto it = infoPlist.find("CFBundleExecutable");
    const std::string* name = it == infoPlist.end() ? nullptr : it->second.as<std::string>();
    if (name == nullptr || name->empty() || *name == ".." || name->find('/') != std::string::npos) {
        return false;  // names a file directly inside Contents/MacOS, nothing else
    }
    const auto strings =
        ExecutableStrings::read(bundle / "Contents" / "MacOS" / *name, runningArchitecture);
    return strings.markers.contains(std::string(ExecutableStrings::kTargetMarker)) &&
           strings.markers.contains(std::string(ExecutableStrings::kArchMarker));
}

bool UpdaterFingerprint::hasDownloadOrigin(const std::filesystem::path& bundle) {
    const auto size = xattr::size(bundle, kWhereFromsAttribute);
    return size && *size >= 1;
}

}  // namespace quellmark
