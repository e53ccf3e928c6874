#pragma once
// Whether the first version of an application known to need Apple silicon (its floor) holds for
// an offered version: both versions compare, the offered one is not below the floor, and the
// download's file name does not name an Intel or universal build. The engine's admission and the
// resolver's choice of a release both ask it.
// Thread contract: a pure function; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark::apple_silicon_floor {

bool holds(std::string_view version, const std::optional<Url>& download,
           const std::optional<std::string>& floor);

}  // namespace quellmark::apple_silicon_floor
