#pragma once
// The file version of a .NET assembly shipped inside a bundle, for applications whose Info.plist
// does not state their real version: the UTF-16 value that follows the "FileVersion" key of the
// assembly's version resource.
//
// Thread contract: static pure functions; any thread.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quellmark {

class AssemblyVersion {
  public:
    AssemblyVersion() = delete;

    /// Files above 16 MiB (by their own attributes, a final link not followed) are not read.
    static constexpr std::uintmax_t kMaxBytes = 16u * 1024u * 1024u;

    static std::optional<std::string> fileVersion(const std::filesystem::path& file);
    /// The value (at most 64 UTF-16 units, trimmed) when it is a comparable version.
    static std::optional<std::string> fileVersion(std::span<const std::uint8_t> bytes);
};

}  // namespace quellmark
