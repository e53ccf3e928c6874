#pragma once
// macOS itself as one more subject of the security checks: a made-up application row with the
// identifier "com.apple.macOS" at the place of Software Update, which the checks, the Security
// page and the list recognise again by all three (id, bundle id and place).
// Thread contract: pure functions; the place is made once, thread-safely; any thread.

#include <string_view>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark::SecuritySystemStatus {

inline constexpr std::string_view id = "com.apple.macOS";

/// "/System/Library/CoreServices/Software Update.app" as a file URL.
const Url& path();

/// The row is the system row: both identifiers are "com.apple.macOS" and its place, with "." and
/// ".." resolved, is Software Update's. An application that borrowed the identifier is not.
bool isSystem(const InstalledApp& app);

/// The up-to-date row for macOS at `version`; nothing is read from disk.
ScanResult::StoredStatus make(std::string version);

}  // namespace quellmark::SecuritySystemStatus
