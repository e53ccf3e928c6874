#include "QuellmarkCore/scanning/BundleReading.hpp"

#include <filesystem>
#include <functional>

namespace quellmark {

BundleReading::BundleReading(const InstalledApp& app)
    : id(app.id),
      path(),
      shortVersion(app.shortVersion),
      buildVersion(app.buildVersion),
      hasMASReceipt(app.hasMASReceipt),
      isTestFlightBuild(app.isTestFlightBuild),
      isDevelopmentBuild(app.isDevelopmentBuild),
      storeReleaseID(app.storeReleaseID),
      homebrewToken(app.homebrewToken),
      homebrewVersion(app.homebrewVersion),
      geckoBuildID(app.geckoBuildID),
      partNumber(app.partNumber) {
    std::string standardized = app.path.filePath().lexically_normal().string();
    while (standardized.size() > 1 && standardized.back() == '/') {
        standardized.pop_back();
    }
    path = std::move(standardized);
}

}  // namespace quellmark

namespace {

template <class T>
void mix(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
void mixOptional(std::size_t& seed, const std::optional<T>& value) {
    mix(seed, value.has_value());
    if (value) {
        mix(seed, *value);
    }
}

}  // namespace

std::size_t std::hash<quellmark::BundleReading>::operator()(
    const quellmark::BundleReading& r) const noexcept {
    std::size_t seed = 0;
    mix(seed, r.id);
    mix(seed, r.path);
    mix(seed, r.shortVersion);
    mix(seed, r.buildVersion);
    mix(seed, r.hasMASReceipt);
    mix(seed, r.isTestFlightBuild);
    mix(seed, r.isDevelopmentBuild);
    mixOptional(seed, r.storeReleaseID);
    mixOptional(seed, r.homebrewToken);
    mixOptional(seed, r.homebrewVersion);
    mixOptional(seed, r.geckoBuildID);
    mixOptional(seed, r.partNumber);
    return seed;
}
