#pragma once
// The All Apps list's short line for an application that updates itself and has no latest
// version of its own: what other Macs report through the community source. One of the
// inspector model's answers about a scan row.
//
// Thread contract: pure functions; any thread.

#include <optional>
#include <string>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark::InspectorModel {

/// For a self-updating row without a latest version whose installed version names a release:
/// what the row's first community report says ("Updates itself, up to date", or "Updates
/// itself; other Macs report <version>"); none without such a version report.
std::optional<std::string> selfUpdatingCrowdNote(const ScanResult::StoredStatus& status);

}  // namespace quellmark::InspectorModel
