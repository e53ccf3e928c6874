#pragma once
// The generation a product name ends with ("Tool 5" is generation 5 of "tool").
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct CaskGeneration {
    /// The words before the number, joined by single spaces, lower-cased.
    std::string product;
    std::int64_t number = 0;

    /// Split at spaces (empty pieces left out); with at least two words and a last word of
    /// digits only that reads as an integer, that number and the other words. nullopt otherwise.
    static std::optional<CaskGeneration> inName(std::string_view name);

    friend bool operator==(const CaskGeneration&, const CaskGeneration&) = default;
};

}  // namespace quellmark
