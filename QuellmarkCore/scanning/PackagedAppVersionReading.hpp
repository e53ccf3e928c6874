#pragma once
// The version a flat package declares for an installed application, read with the scanner's
// rules: an application whose version the scanner takes from somewhere other than its Info.plist
// is not checked against a package's declaration (the two would not compare), a package that
// installs a separate product of the same vendor is named as such, and a bundle element's
// marketing version is taken as the scanner takes it from an Info.plist.
//
// Never throws: every failure becomes an `unknown` reading with its reason.
//
// Thread contract: functions without state; any thread. `read` blocks while it reads the package.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/FlatPackageMetadata.hpp"
#include "QuellmarkCore/install/PackagedAppVersion.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark::packaged_app_version {

using Reading = PackagedAppVersion::Reading;

/// What `package` declares for `installed`: another product (only for applications with
/// separate products), the scanner's own rule, or the reading of the package's documents.
Reading read(const std::filesystem::path& package, const InstalledApp& installed);

/// The reading of documents already taken out of a package.
Reading reading(const std::vector<FlatPackageMetadata::Document>& documents,
                const std::string& bundleID);

/// The first separate product of `bundleID` that a "bundle" element of the documents names.
std::optional<std::string> anotherProduct(
    const std::vector<FlatPackageMetadata::Document>& documents, const std::string& bundleID);

/// An `unknown` reading when the scanner reads this application's version from somewhere a
/// package's declaration cannot stand for.
std::optional<Reading> scannerRule(const InstalledApp& installed);

}  // namespace quellmark::packaged_app_version
