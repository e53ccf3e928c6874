#pragma once
// A version stored in an executable's string data right after a known marker string, for
// applications that state no version anywhere else: the NUL-terminated string (at most 32 bytes)
// that follows the NUL-terminated marker, when it is a dotted number.
//
// Thread contract: static pure functions; any thread.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellmark {

/// Where a bundle's executable keeps its version: the executable's path inside the bundle and the
/// marker string before the version.
struct ExecutableVersionRule {
    std::string path;
    std::string marker;
    friend bool operator==(const ExecutableVersionRule&, const ExecutableVersionRule&) = default;
};

class ExecutableVersion {
  public:
    ExecutableVersion() = delete;

    /// Only regular files of at most 64 MiB (by their own attributes) are read.
    static constexpr std::uintmax_t kMaxBytes = 64u * 1024u * 1024u;

    static std::optional<std::string> version(const std::filesystem::path& file,
                                              std::string_view after);
    static std::optional<std::string> version(std::span<const std::uint8_t> bytes,
                                              std::string_view after);

    /// The fallback for a bundle that states no version: nullopt as soon as `statedVersion` is not
    /// blank; otherwise the version after `rule.marker` in the bundle's `rule.path`. The
    /// supported-app catalogue calls this with its row for the bundle's identifier.
    static std::optional<std::string> ofBundle(const std::filesystem::path& bundle,
                                               const ExecutableVersionRule& rule,
                                               std::string_view statedVersion);
};

}  // namespace quellmark
