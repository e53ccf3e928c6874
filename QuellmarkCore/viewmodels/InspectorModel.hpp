#pragma once
// What the application's views say about one scan row. So far the All Apps list's short line
// for an application that updates itself and has no latest version of its own.
//
// Thread contract: static pure functions; any thread.

#include <optional>
#include <string>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

class InspectorModel {
  public:
    InspectorModel() = delete;

    /// For a self-updating row without a latest version whose installed version names a
    /// release: what the row's first community report says ("Updates itself, up to date", or
    /// "Updates itself; other Macs report <version>"); none without such a version report.
    static std::optional<std::string> selfUpdatingCrowdNote(const ScanResult::StoredStatus& status);
};

}  // namespace quellmark
