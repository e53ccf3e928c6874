#include "QuellmarkCore/scanning/UpdaterFingerprint.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/platform/ExecutableStrings.hpp"
#include "QuellmarkCore/scanning/Install4jVersion.hpp"

namespace quellmark {
namespace {

// Whether the item at `relative` inside the bundle exists (links followed). Every scan asks this
// of every bundle, so the usual path (no trailing separator) is joined as text.
bool existsInBundle(const std::filesystem::path& bundle, std::string_view relative) {
    const std::string& base = bundle.native();
    if (base.empty() || base.back() == '/') {
        std::error_code error;
        return std::filesystem::exists(bundle / relative, error);
    }
    std::string joined;
    joined.reserve(base.size() + 1 + relative.size());
    joined.append(base).append(1, '/').append(relative);
    struct stat status {};
    return ::stat(joined.c_str(), &status) == 0;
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
    if (existsInBundle(bundle, "Contents/Frameworks/Sparkle.framework")) {
        const auto feed = infoPlist.find("SUFeedURL");
        return feed != infoPlist.end() && feed->second.is<std::string>()
                   ? UpdaterMechanism::sparkle
                   : UpdaterMechanism::sparkleNoFeed;
    }
    if (existsInBundle(bundle, "Contents/Frameworks/Electron Framework.framework")) {
        return existsInBundle(bundle, "Contents/Frameworks/Squirrel.framework")
                   ? UpdaterMechanism::squirrel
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
