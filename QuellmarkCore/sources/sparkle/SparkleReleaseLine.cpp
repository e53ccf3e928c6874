#include "QuellmarkCore/sources/sparkle/SparkleReleaseLine.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <set>

namespace quellmark {

const std::vector<std::string>& SparkleReleaseLine::prereleaseWords() {
    static const std::vector<std::string> words{
        "nightly",    "beta",     "dev",     "rc",     "canary",    "preview", "insiders",
        "alpha",      "pre",      "insider", "test",   "unstable",  "early",   "edge",
        "experiment", "snapshot", "daily",   "weekly", "next",      "tip",     "internal",
        "seed",       "debug",    "staging", "qa",     "candidate", "lab"};
    return words;
}

std::optional<std::string> SparkleReleaseLine::name(const AppcastItem& item) {
    if (!item.channel) {
        return std::nullopt;
    }
    std::string channel = unicode::lowercased(unicode::trimWhitespaceAndNewlines(*item.channel));
    if (channel.empty() || channel == "stable") {
        return std::nullopt;
    }
    return channel;
}

std::optional<std::string> SparkleReleaseLine::channel(
    const std::vector<AppcastItem>& items, const std::optional<std::string>& installedVersion) {
    if (!installedVersion) {
        return std::nullopt;
    }
    const std::string version = unicode::trimWhitespace(*installedVersion);
    if (!AppVersion::isComparable(version) || AppVersion::namesPrerelease(version)) {
        return std::nullopt;
    }
    const auto major = AppVersion::majorComponent(version);
    if (!major) {
        return std::nullopt;
    }

    bool anyDefaultLine = false;
    for (const auto& item : items) {
        if (name(item)) {
            continue;
        }
        anyDefaultLine = true;
        // A line is looked for only when the installed copy is newer than the whole default line.
        if (!item.shortVersionString || !AppVersion::isComparable(*item.shortVersionString) ||
            AppVersion::compare(version, *item.shortVersionString) !=
                ComparisonResult::descending) {
            return std::nullopt;
        }
    }
    if (!anyDefaultLine) {
        return std::nullopt;
    }

    const auto& words = prereleaseWords();
    std::set<std::string> lines;
    for (const auto& item : items) {
        const auto line = name(item);
        if (!line) {
            continue;
        }
        const bool prereleaseLine = std::any_of(words.begin(), words.end(), [&](const auto& word) {
            return line->find(word) != std::string::npos;
        });
        if (prereleaseLine || !item.shortVersionString ||
            !AppVersion::isComparable(*item.shortVersionString) ||
            AppVersion::namesPrerelease(*item.shortVersionString)) {
            continue;
        }
        if (AppVersion::majorComponent(*item.shortVersionString) == major) {
            lines.insert(*line);
        }
    }
    if (lines.size() == 1) {
        return *lines.begin();
    }
    return std::nullopt;
}

}  // namespace quellmark
