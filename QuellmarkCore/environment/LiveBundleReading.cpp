#include "QuellmarkCore/environment/LiveBundleReading.hpp"

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"

namespace quellmark::live_reading {

namespace fs = std::filesystem;

std::optional<InstalledApp> application(const fs::path& bundle) {
    return AppScanner::readBundle(bundle, SelfUpdatedVersion::defaultApplicationSupport(),
                                  PayloadArchitecture::runningNative(),
                                  AppScanner::SigningProbes::standard());
}

Installer::Reading installer() {
    Installer::Reading reading;
    reading.payload.read = [](const fs::path& bundle) -> std::optional<Payload::ReadBundle> {
        auto app = application(bundle);
        if (!app) {
            return std::nullopt;
        }
        return Payload::ReadBundle{app->bundleID, app->name};
    };
    reading.payload.isCompanionUtility = &AppScanner::isCompanionUtility;
    reading.bundle = [](const fs::path& bundle) -> std::optional<Extractor::BundleFacts> {
        auto app = application(bundle);
        if (!app) {
            return std::nullopt;
        }
        return Extractor::BundleFacts{app->bundleID, app->shortVersion, app->buildVersion};
    };
    return reading;
}

}  // namespace quellmark::live_reading
