#include "QuellmarkCore/scanning/coordinator/AppScannerListing.hpp"

#include <exception>
#include <utility>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

AppScannerListing::CaskroomReader AppScannerListing::defaultCaskroomReader() {
    return [] {
        return std::optional(
            HomebrewInstallation::current(HomebrewInstallation::defaultCaskrooms()));
    };
}

AppScannerListing::AppScannerListing(CaskroomReader caskroom) : caskroom_(std::move(caskroom)) {}

std::optional<HomebrewInstallation> AppScannerListing::receipts() const {
    if (!caskroom_) {
        return std::nullopt;
    }
    // The listing must never throw: unreadable receipts only mean no Homebrew marks.
    try {
        return caskroom_();
    } catch (const std::exception& error) {
        Log::engine().info("caskroom receipts could not be read: {}", error.what());
        return std::nullopt;
    }
}

std::vector<InstalledApp> AppScannerListing::list(const std::vector<Path>& directories,
                                                  const std::vector<Path>& exclusions) {
    return AppScanner::scan(directories, exclusions, receipts());
}

std::optional<InstalledApp> AppScannerListing::read(const Path& bundle) {
    return AppScanner::readBundle(bundle, SelfUpdatedVersion::defaultApplicationSupport(),
                                  PayloadArchitecture::runningNative(),
                                  AppScanner::SigningProbes::standard());
}

ScanListing::CaskroomEntry AppScannerListing::caskroom(const Path& canonicalBundle) {
    CaskroomEntry entry;
    const auto installation = receipts();
    if (!installation) {
        return entry;
    }
    entry.token = installation->tokenForApp(canonicalBundle);
    entry.version = installation->versionForApp(canonicalBundle);
    return entry;
}

}  // namespace quellmark
