#include "QuellmarkCore/install/SyncMetadataRepair.hpp"

#include "QuellmarkCore/install/CustomIcon.hpp"
#include "QuellmarkCore/platform/ExtendedAttributes.hpp"

#include <system_error>

namespace quellmark {

namespace {

void removeBoth(const std::filesystem::path& item) {
    for (const auto name : SyncMetadataRepair::attributes) {
        // A missing attribute, or a link this platform keeps them off, is nothing to repair.
        (void)xattr::remove(item, name);
    }
}

}  // namespace

void SyncMetadataRepair::strip(const std::filesystem::path& bundle, bool keepingCustomIcon) {
    const bool spareIcon = keepingCustomIcon && CustomIcon::isSet(bundle);
    const std::filesystem::path rootIcon{std::string(CustomIcon::fileName)};
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(
        bundle, std::filesystem::directory_options::skip_permission_denied, error);
    if (!error) {
        for (const std::filesystem::recursive_directory_iterator end; it != end;) {
            const auto& entry = it->path();
            if (!(spareIcon && it.depth() == 0 && entry.filename() == rootIcon)) {
                removeBoth(entry);
            }
            it.increment(error);
            if (error) {
                // Whatever could not be read is passed over; nothing more can be listed safely.
                break;
            }
        }
    }
    if (!spareIcon) {
        removeBoth(bundle);
    }
}

SelfUpdateRepair::SelfUpdateRepair(std::filesystem::path bundle, Strip strip)
    : bundle_(std::move(bundle)), strip_(std::move(strip)) {
    if (!strip_) {
        strip_ = [](const std::filesystem::path& path) {
            SyncMetadataRepair::strip(path, true);
        };
    }
}

void SelfUpdateRepair::willPerformCheck(Check kind) const {
    if (kind == Check::information) {
        return;
    }
    strip_(bundle_);
}

}  // namespace quellmark
