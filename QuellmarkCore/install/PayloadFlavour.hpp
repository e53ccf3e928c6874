#pragma once
// Which build to take when one download holds several builds of the same application (one folder
// per edition or per processor): the one whose distinctive words match the installed copy's.
// When no build can be told apart safely the choice is `Ambiguous`, and the download is refused.
//
// Thread contract: static pure functions; any thread.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmark {

struct PayloadFlavour {
    PayloadFlavour() = delete;

    struct Build {
        /// Where the build lies: a candidate's path inside the unpacked download, the installed
        /// copy's file name; both without the extension.
        std::string place;
        std::string shortVersion;
        std::string buildVersion;
        friend bool operator==(const Build&, const Build&) = default;
    };

    struct Chosen {
        std::size_t index = 0;
        friend bool operator==(const Chosen&, const Chosen&) = default;
    };
    struct Ambiguous {
        friend bool operator==(const Ambiguous&, const Ambiguous&) = default;
    };
    using Choice = std::variant<Chosen, Ambiguous>;

    /// First by the words of the build versions alone, then by those of build version, short
    /// version and place together: the one build that has no distinctive word the installed copy
    /// lacks and every distinctive word it has. None found: the build listed first, unless the
    /// installed copy has distinctive words that build lacks. Fewer than two builds, or
    /// `listedFirst` out of range: `listedFirst` unchanged.
    static Choice choose(const std::vector<Build>& builds, std::size_t listedFirst,
                         const Build& installed);

    /// The lower-cased pieces between characters that are neither letters nor numbers, keeping
    /// those with a letter that are not commit hashes.
    static std::set<std::string> words(std::string_view text);
};

}  // namespace quellmark
