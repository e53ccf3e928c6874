#pragma once
// The words of a foldable section header: the title with its row count, and what the fold says
// and speaks while open or closed. Every header that folds (the app table's, the digest's, the
// pinned updates') takes its texts from here so they read the same everywhere.
// Thread contract: static pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace quellmark {

struct SectionFoldText {
    /// The fold's accessibility value and hint and its tooltip for one open state.
    struct Texts {
        std::string value;
        std::string hint;
        std::string help;
        friend bool operator==(const Texts&, const Texts&) = default;
    };

    static Texts texts(bool open);

    /// "<title> <count>": a section header with the number of its rows.
    static std::string countedTitle(std::string_view title, std::size_t count);
};

}  // namespace quellmark
