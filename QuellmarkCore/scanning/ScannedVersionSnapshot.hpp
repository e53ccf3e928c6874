#pragma once
// A bundle's version snapshot read as the scanner reads the installed application (catalogue
// build labels, assembly and version files, versions in the executable, install4j records), so
// a download and the installed copy are compared on equal terms even for applications whose
// `CFBundleShortVersionString` is not their real version.
// Thread contract: a static function over the file system; any thread.

#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"

#include <filesystem>
#include <optional>

namespace quellmark {

class ScannedVersionSnapshot {
  public:
    ScannedVersionSnapshot() = delete;

    /// `BundleVersionSnapshot::read` with the marketing version the scanner would show; the
    /// build unchanged. Nothing when the Info.plist does not read.
    static std::optional<BundleVersionSnapshot> read(const std::filesystem::path& bundle);
};

}  // namespace quellmark
