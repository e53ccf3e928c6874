#include "QuellmarkCore/install/TemporaryFiles.hpp"

#include <cstdlib>
#include <limits>

namespace quellmark {

std::int64_t TemporaryFiles::Order::next() {
    if (latest == std::numeric_limits<std::int64_t>::max()) {
        std::abort();  // numbers would repeat, and an old measurement could win
    }
    return ++latest;
}

}  // namespace quellmark
