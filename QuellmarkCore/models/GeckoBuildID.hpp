#pragma once
// The 14-digit build ID that Mozilla-family applications record in their application.ini, which
// tells their nightly builds apart where the short version does not.
// Thread contract: a pure function over the file system; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class GeckoBuildID {
  public:
    GeckoBuildID() = delete;

    static constexpr std::uintmax_t kMaxBytes = 65536;

    /// "BuildID=" of the "[App]" section (name compared in lower case) of
    /// Contents/Resources/application.ini, trimmed of spaces, when it is exactly 14 digits. Files
    /// above 65,536 bytes are not read. Never fails.
    static std::optional<std::string> read(const std::filesystem::path& bundle);
    /// The same over the file's text.
    static std::optional<std::string> readText(std::string_view text);
};

}  // namespace quellmark
