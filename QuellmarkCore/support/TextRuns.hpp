#pragma once
// Texts cut down to their letters and numbers (ICU's classes), the way names, tokens and asset
// names are compared.
// Thread contract: pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quellmark::unicode {

/// The letters and numbers of `text`, in order, everything else dropped.
std::string lettersAndNumbers(std::string_view text);
/// The runs of letters and numbers of `text`, in order; everything else separates them.
std::vector<std::string> letterAndNumberRuns(std::string_view text);

}  // namespace quellmark::unicode
