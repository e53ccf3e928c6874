#pragma once
// Names as one list in the current locale ("A, B and C" in English).
// Thread contract: pure; any thread.

#include <string>
#include <vector>

namespace quellmark {

/// Joined by ICU's list formatter for the default locale; with ", " should the locale have none.
std::string localizedList(const std::vector<std::string>& names);

}  // namespace quellmark
