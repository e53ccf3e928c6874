#pragma once
// Readable failure messages for the values these tests compare.

#include "QuellmarkCore/support/Url.hpp"

#include <ostream>

namespace quellmark {

inline void PrintTo(const Url& url, std::ostream* os) {
    *os << '<' << url.string() << '>';
}

}  // namespace quellmark
