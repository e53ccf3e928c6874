#pragma once
// A short text for the present state of a bundle, so a later mark of the same place differs when
// the bundle was replaced (a new folder, so a new inode) or its Info.plist changed:
// "<inode>-<folder mtime>-<plist size>-<plist mtime>", times in whole seconds since 1970.
// Thread contract: a static function over the file system; any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace quellmark {

class BundleMark {
  public:
    BundleMark() = delete;

    /// Nothing when the bundle folder cannot be read; a missing Info.plist gives zeros in its
    /// half of the mark. Links are not followed.
    static std::optional<std::string> of(const std::filesystem::path& bundle);
};

}  // namespace quellmark
