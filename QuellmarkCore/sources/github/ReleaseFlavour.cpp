#include "QuellmarkCore/sources/github/ReleaseFlavour.hpp"

#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

#include <algorithm>
#include <cstdlib>

namespace quellmark {
namespace {

const Regex& flavouredVersionPattern() {
    static const Regex pattern = [] {
        auto compiled = Regex::compile(R"re(^(\d+(?:\.\d+)*)[-_. ]([A-Za-z][A-Za-z0-9]*)$)re");
        if (!compiled) {
            std::abort();  // a constant pattern
        }
        return std::move(*compiled);
    }();
    return pattern;
}

std::string_view trimmingBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<ReleaseFlavour::Split> ReleaseFlavour::split(std::string_view version) {
    const std::string_view trimmed = trimmingBlanks(version);
    const auto match = flavouredVersionPattern().firstMatch(trimmed);
    if (!match || match->groups.size() < 3 || !match->groups[1] || !match->groups[2]) {
        return std::nullopt;
    }
    if (AppVersion::namesPrerelease(trimmed)) {
        return std::nullopt;
    }
    if (AppVersion::compare(*match->groups[1], trimmed) == ComparisonResult::same) {
        return std::nullopt;  // a word the comparison ignores, such as a release marker
    }
    return Split{*match->groups[1], unicode::lowercased(*match->groups[2])};
}

std::set<std::string> ReleaseFlavour::words(const std::vector<std::string>& provenBy) {
    std::vector<std::string_view> plain;
    std::vector<Split> flavoured;
    for (const auto& version : provenBy) {
        if (auto parts = split(version)) {
            flavoured.push_back(std::move(*parts));
        } else {
            plain.push_back(version);
        }
    }
    std::set<std::string> proven;
    for (const auto& parts : flavoured) {
        const bool publishedPlain = std::any_of(plain.begin(), plain.end(), [&](auto version) {
            return AppVersion::compare(version, parts.base) == ComparisonResult::same;
        });
        if (publishedPlain) {
            proven.insert(parts.word);
        }
    }
    return proven;
}

std::optional<std::string> ReleaseFlavour::named(std::string_view text,
                                                 const std::set<std::string>& among) {
    if (among.empty()) {
        return std::nullopt;
    }
    for (auto& word : download_architecture::words(unicode::lowercased(text))) {
        if (among.contains(word)) {
            return std::move(word);
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
