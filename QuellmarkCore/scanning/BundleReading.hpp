#pragma once
// The fields of one installed application that decide whether it changed on disk; two readings
// of the same bundle that compare equal mean nothing worth a rescan happened.
// Thread contract: a plain value; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark {

struct BundleReading {
    std::string id;
    std::string path;  // the bundle's path, standardized
    std::string shortVersion;
    std::string buildVersion;
    bool hasMASReceipt = false;
    bool isTestFlightBuild = false;
    bool isDevelopmentBuild = false;
    std::optional<std::int64_t> storeReleaseID;
    std::optional<std::string> homebrewToken;
    std::optional<std::string> homebrewVersion;
    std::optional<std::string> geckoBuildID;
    std::optional<std::string> partNumber;

    BundleReading() = default;
    explicit BundleReading(const InstalledApp& app);

    friend bool operator==(const BundleReading&, const BundleReading&) = default;
};

}  // namespace quellmark

template <>
struct std::hash<quellmark::BundleReading> {
    std::size_t operator()(const quellmark::BundleReading& reading) const noexcept;
};
