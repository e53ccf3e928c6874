#pragma once
// Updates whose marketing version equals the installed one and whose build alone differs.
//
// Thread contract: static pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct AvailableUpdate;

class BuildOnlyUpdate {
  public:
    BuildOnlyUpdate() = delete;

    struct Builds {
        std::string installed;
        std::string offered;
        friend bool operator==(const Builds&, const Builds&) = default;
    };

    /// The two builds when the marketing versions (a build in parentheses split off) read the
    /// same and the builds, given apart or in parentheses, differ. No result otherwise.
    static std::optional<Builds> builds(std::string_view installedVersion,
                                        std::string_view installedBuild,
                                        std::optional<std::string_view> offeredVersion,
                                        std::optional<std::string_view> offeredBuild);

    /// The two builds of an offered update when only the build changes (defined with the
    /// update, which reads the resolver's installed version).
    static std::optional<Builds> builds(const AvailableUpdate& update);
    static bool onlyTheBuildChanges(const AvailableUpdate& update) {
        return builds(update).has_value();
    }
};

}  // namespace quellmark
