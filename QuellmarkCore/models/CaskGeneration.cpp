#include "QuellmarkCore/models/CaskGeneration.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <charconv>
#include <vector>

namespace quellmark {

std::optional<CaskGeneration> CaskGeneration::inName(std::string_view name) {
    std::vector<std::string_view> words;
    std::size_t from = 0;
    while (from <= name.size()) {
        const auto space = name.find(' ', from);
        const auto end = space == std::string_view::npos ? name.size() : space;
        if (end > from) {
            words.push_back(name.substr(from, end - from));
        }
        if (space == std::string_view::npos) {
            break;
        }
        from = space + 1;
    }
    if (words.size() < 2) {
        return std::nullopt;
    }
    const std::string_view last = words.back();
    std::int64_t number = 0;
    const auto [ptr, ec] = std::from_chars(last.data(), last.data() + last.size(), number);
    if (ec != std::errc{} || ptr != last.data() + last.size() || last.front() == '-') {
        return std::nullopt;
    }
    std::string product;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (i > 0) {
            product.push_back(' ');
        }
        product.append(words[i]);
    }
    return CaskGeneration{unicode::lowercased(product), number};
}

}  // namespace quellmark
