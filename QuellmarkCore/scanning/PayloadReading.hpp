#pragma once
// The bundle reading the install checks use, bound to this scanner: how `Payload::classify`
// reads an unpacked payload and how `ReplacementPolicy::decide` learns the installed
// application's id. Both read as the scan does, with the user's Application Support folder, this
// Mac's native processor type and the standard signing probes.
// Thread contract: the functions returned are stateless; any thread.

#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/install/ReplacementPolicy.hpp"

namespace quellmark::payload_reading {

/// `AppScanner::readBundle` (its `id` and `name`) and `AppScanner::isCompanionUtility`.
Payload::BundleReader bundleReader();

/// The `id` `AppScanner::readBundle` gives the installed bundle, or nothing.
ReplacementPolicy::InstalledIdentifier installedIdentifier();

}  // namespace quellmark::payload_reading
