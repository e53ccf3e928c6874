#pragma once
// A version written in a small plain-text file inside a bundle ("Contents/Resources/VERSION"): the
// first line whose first word is a dotted number ("2.1.0" in "2.1.0 (build 7)").
//
// Thread contract: static pure functions; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class BundleVersionFile {
  public:
    BundleVersionFile() = delete;

    /// Only regular files of at most 4,096 bytes (by their own attributes) are read.
    static constexpr std::uintmax_t kMaxBytes = 4096;

    static std::optional<std::string> version(const std::filesystem::path& file);
    static std::optional<std::string> versionInText(std::string_view text);
};

}  // namespace quellmark
