#include "QuellmarkCore/scanning/ScanFolders.hpp"

#include "QuellmarkCore/platform/Paths.hpp"

#include <system_error>
#include <unordered_set>

namespace quellmark {

namespace fs = std::filesystem;

fs::path ScanFolders::standardized(const fs::path& path) {
    fs::path absolute = path;
    if (absolute.is_relative()) {
        std::error_code error;
        absolute = fs::absolute(path, error);
        if (error) {
            absolute = path;
        }
    }
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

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
        fs::path folder = standardized(candidate);
        if (kept.insert(folder.string()).second) {
            result.push_back(std::move(folder));
        }
    }
    return result;
}

}  // namespace quellmark
