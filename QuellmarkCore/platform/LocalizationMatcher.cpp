#include "QuellmarkCore/platform/LocalizationMatcher.hpp"

#include <algorithm>

namespace quellmark::localization {
namespace {

std::string normalised(std::string_view tag) {
    std::string out(tag);
    for (char& c : out) {
        if (c == '_') {
            c = '-';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// "a" is "b" with one or more subtags left off the end.
bool isShorterForm(const std::string& a, const std::string& b) {
    return a.size() < b.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '-';
}

}  // namespace

std::vector<std::string> preferredLocalizations(const std::vector<std::string>& offered,
                                                const std::vector<std::string>& preferences) {
    std::vector<std::string> keys;
    keys.reserve(offered.size());
    for (const auto& tag : offered) {
        keys.push_back(normalised(tag));
    }
    for (const auto& preference : preferences) {
        const std::string wanted = normalised(preference);
        if (wanted.empty()) {
            continue;
        }
        // Rank 0: the same tag; 1: a shorter form (longer ones first); 2: a more specific tag.
        std::vector<std::pair<std::pair<int, std::size_t>, std::size_t>> ranked;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == wanted) {
                ranked.push_back({{0, 0}, i});
            } else if (isShorterForm(keys[i], wanted)) {
                ranked.push_back({{1, wanted.size() - keys[i].size()}, i});
            } else if (isShorterForm(wanted, keys[i])) {
                ranked.push_back({{2, 0}, i});
            }
        }
        if (ranked.empty()) {
            continue;
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        std::vector<std::string> seen;
        for (const auto& entry : ranked) {
            if (std::find(seen.begin(), seen.end(), keys[entry.second]) == seen.end()) {
                seen.push_back(keys[entry.second]);
                out.push_back(offered[entry.second]);
            }
        }
        return out;
    }
    return {};
}

}  // namespace quellmark::localization
