#include "QuellmarkCore/scanning/PayloadReading.hpp"

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"

namespace quellmark::payload_reading {
namespace {

std::optional<InstalledApp> read(const std::filesystem::path& bundle) {
    return AppScanner::readBundle(bundle, SelfUpdatedVersion::defaultApplicationSupport(),
                                  PayloadArchitecture::runningNative(),
                                  AppScanner::SigningProbes::standard());
}

}  // namespace

Payload::BundleReader bundleReader() {
    return {[](const std::filesystem::path& bundle) -> std::optional<Payload::ReadBundle> {
                auto app = read(bundle);
                if (!app) {
                    return std::nullopt;
                }
                return Payload::ReadBundle{app->id, app->name};
            },
            &AppScanner::isCompanionUtility};
}

ReplacementPolicy::InstalledIdentifier installedIdentifier() {
    return [](const std::filesystem::path& bundle) -> std::optional<std::string> {
        auto app = read(bundle);
        if (!app) {
            return std::nullopt;
        }
        return app->id;
    };
}

}  // namespace quellmark::payload_reading
