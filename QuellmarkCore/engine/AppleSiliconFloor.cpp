#include "QuellmarkCore/engine/AppleSiliconFloor.hpp"

#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark::apple_silicon_floor {

bool holds(std::string_view version, const std::optional<Url>& download,
           const std::optional<std::string>& floor) {
    if (!floor || !AppVersion::isComparable(version) || !AppVersion::isComparable(*floor) ||
        AppVersion::compare(version, *floor) == ComparisonResult::ascending) {
        return false;
    }
    if (!download) {
        return true;
    }
    switch (download_architecture::label(download->lastPathComponent(), "x86_64")) {
        case DownloadArchitecture::other:
        case DownloadArchitecture::unlabelled:
            return true;
        case DownloadArchitecture::native:
        case DownloadArchitecture::universal:
            return false;
    }
    return false;
}

}  // namespace quellmark::apple_silicon_floor
