#pragma once
// Flavours of one version number: a word after the number ("2.0 Lite", "3.1-legacy") that marks
// a variant published beside the plain version. A word counts as a flavour only when the same
// number is also published without it; an installed flavour is updated from its own flavour only.
//
// Thread contract: static pure functions; the pattern is built once, thread-safely; any thread.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class ReleaseFlavour {
  public:
    struct Split {
        std::string base;  // the number as written
        std::string word;  // lower-cased
        friend bool operator==(const Split&, const Split&) = default;
    };

    /// A number, one of "-", "_", "." or a blank, and one word of a letter followed by letters
    /// and digits, blanks around ignored. None for anything else, for a prerelease word, and for
    /// a word that version comparison ignores ("2.0 final").
    static std::optional<Split> split(std::string_view version);

    /// The words of the flavoured versions of the list whose base is also published plain.
    static std::set<std::string> words(const std::vector<std::string>& provenBy);

    /// The first word of the text (lower-cased, split at non-letters and non-digits) that is one
    /// of `among`; none when none is.
    static std::optional<std::string> named(std::string_view text,
                                            const std::set<std::string>& among);
};

}  // namespace quellmark
