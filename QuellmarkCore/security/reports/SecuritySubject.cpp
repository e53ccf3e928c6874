#include "QuellmarkCore/security/reports/SecuritySubject.hpp"

#include <sys/stat.h>

#include <limits>

namespace quellmark {

namespace fs = std::filesystem;

SecuritySubject::FrameworkKey::FrameworkKey(const fs::path& infoPlist) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(infoPlist, error);
    if (error)
        resolved = infoPlist;
    path = resolved.string();
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0)
        return;
    modified = Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                   std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (info.st_size >= 0 &&
        static_cast<std::uintmax_t>(info.st_size) <=
            static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) {
        size = static_cast<std::int64_t>(info.st_size);
    }
}

const std::vector<std::string>& SecuritySubject::keyedFrameworks() {
    static const std::vector<std::string> names{"Electron Framework", "Sparkle"};
    return names;
}

SecuritySubject::Key SecuritySubject::key() const {
    Key key{status, std::nullopt, {}};
    const fs::path bundle = status.app.path.isFileUrl() ? status.app.path.filePath() : fs::path();
    for (const std::string& name : keyedFrameworks()) {
        key.frameworks.emplace_back(bundle / "Contents" / "Frameworks" / (name + ".framework") /
                                    "Resources" / "Info.plist");
    }
    if (!bundle.empty())
        key.signature = SecurityBundleStamp::read(bundle);
    return key;
}

}  // namespace quellmark
