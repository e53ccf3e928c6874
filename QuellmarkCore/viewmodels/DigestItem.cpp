#include "QuellmarkCore/viewmodels/DigestItem.hpp"

#include "QuellmarkCore/engine/PackageReview.hpp"

#include <unistd.h>

namespace quellmark {

bool AttentionRules::writableByCurrentUser(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

bool AttentionRules::requiresAdministrator(const InstalledApp& app) const {
    std::filesystem::path location = app.path.filePath();
    if (!location.has_filename()) {
        location = location.parent_path();  // a bundle path written with a final "/"
    }
    if (!isWritable(location)) {
        return true;
    }
    // The swap replaces the bundle inside its folder, so the folder must take a new entry too.
    return !isWritable(location.parent_path());
}

UpdateAttention AttentionRules::attention(const AvailableUpdate& update) const {
    if (PackageReview::isPackage(update.release.downloadURL)) {
        return UpdateAttention::needsVendorInstaller;
    }
    return requiresAdministrator(update.app) ? UpdateAttention::needsPassword
                                             : UpdateAttention::straightforward;
}

}  // namespace quellmark
