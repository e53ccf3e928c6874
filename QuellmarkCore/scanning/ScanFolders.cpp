#include "QuellmarkCore/scanning/ScanFolders.hpp"

#include "QuellmarkCore/platform/Paths.hpp"

#include <system_error>
#include <unordered_set>

namespace quellmark {

namespace fs = std::filesystem;

std::vector<fs::path> ScanFolders::list(const fs::path& home, const std::vector<std::string>& added,
                                        const std::vector<fs::path>& otherDisks) {
    std::vector<fs::path> candidates;
    candidates.push_back(paths::rooted("/Applications"));
    candidates.push_back(home / "Applications");
    for (const auto& folder : added) {
        if (!folder.empty()) {
            candidates.emplace_back(folder);
        }
    }
    candidates.insert(candidates.end(), otherDisks.begin(), otherDisks.end());

    std::vector<fs::path> result;
    std::unordered_set<std::string> kept;
    for (const auto& candidate : candidates) {
        fs::path folder = paths::standardized(candidate);
        if (kept.insert(folder.string()).second) {
            result.push_back(std::move(folder));
        }
    }
    return result;
}

}  // namespace quellmark
