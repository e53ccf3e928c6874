#include "QuellmarkCore/sidebar/ToolPresence.hpp"

#include <unistd.h>

#include <algorithm>

#include "QuellmarkCore/platform/Paths.hpp"

namespace quellmark {

bool tool_presence::isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

bool tool_presence::anyExecutable(const std::vector<std::filesystem::path>& candidates,
                                  const ExecutableTest& isExecutable) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const std::filesystem::path& candidate) {
                           return isExecutable && isExecutable(candidate);
                       });
}

std::vector<std::filesystem::path> tool_presence::brewCandidates() {
    return {paths::rooted("/opt/homebrew/bin/brew"), paths::rooted("/usr/local/bin/brew")};
}

std::vector<std::filesystem::path> tool_presence::dockerCandidates() {
    const std::filesystem::path home = paths::home();
    return {paths::rooted("/Applications/Docker.app/Contents/Resources/bin/docker"),
            paths::rooted("/opt/homebrew/bin/docker"), paths::rooted("/usr/local/bin/docker"),
            home / ".orbstack/bin/docker", home / ".rd/bin/docker"};
}

}  // namespace quellmark
