#pragma once
// Finder tags that take applications out of the program's care. Two tag names are the same tag
// when their keys are equal: trimmed of blanks and line breaks, precomposed (NFC) and case-folded
// without a locale (accents and widths still count).
// Thread contract: static pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct InstalledApp;

class FinderTagIgnore {
  public:
    FinderTagIgnore() = delete;

    /// The key two tag names are compared by.
    static std::string key(std::string_view tag);
    /// The first of the application's tags that a chosen tag names, as the application carries
    /// it (untrimmed); none when either list is empty or nothing matches.
    static std::optional<std::string> matchingTag(const std::vector<std::string>& tags,
                                                  const std::vector<std::string>& chosen);
    /// A typed name as it would be stored (trimmed); none when blank or already chosen.
    static std::optional<std::string> entry(std::string_view typed,
                                            const std::vector<std::string>& chosen);
    /// The tags the applications carry that are not chosen yet, each once in the form first met
    /// (trimmed), in name order; blank tags never.
    static std::vector<std::string> offered(const std::vector<InstalledApp>& apps,
                                            const std::vector<std::string>& chosen);
};

}  // namespace quellmark
