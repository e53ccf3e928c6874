#pragma once
// The 14-digit build ID of a Gecko-engine application (Firefox, Thunderbird and their
// relatives), which tells one build from another more exactly than its version. It is read from
// the bundle's "application.ini" ([App] BuildID=...).
//
// Thread contract: static functions; `read` blocks on one capped file read. Any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class GeckoBuildID {
  public:
    GeckoBuildID() = delete;

    /// "Contents/Resources/application.ini", read only when at most this many bytes.
    static constexpr std::uintmax_t kMaxFileBytes = 65'536;

    /// The build ID of the bundle's application.ini; nullopt when it is missing, too large,
    /// unreadable or states none.
    static std::optional<std::string> read(const std::filesystem::path& bundle);
    /// The value of the first "BuildID=" line of the [App] section, when it has the build-ID
    /// shape; a first line without it decides as well (nullopt).
    static std::optional<std::string> parse(std::string_view iniText);
    /// Exactly 14 ASCII digits, nothing else (no trimming).
    static bool hasShape(std::string_view text);
    /// The build to compare with `besides`: the stated build ID when `besides` (trimmed) and
    /// the stated one are both build IDs, else the Info.plist build. `stated` is asked only
    /// when `besides` qualifies.
    static std::string installedBuild(std::string_view plist,
                                      const std::function<std::optional<std::string>()>& stated,
                                      std::optional<std::string_view> besides);
};

}  // namespace quellmark
