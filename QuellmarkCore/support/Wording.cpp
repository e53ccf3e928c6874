#include "QuellmarkCore/support/Wording.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark::wording {

std::string filled(std::string_view english, std::initializer_list<Value> values) {
    const std::string text = tr(english);
    std::string out;
    out.reserve(text.size() + 32);
    auto value = values.begin();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t percent = text.find('%', at);
        if (percent == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, percent - at);
        const std::string_view rest = std::string_view(text).substr(percent);
        const std::size_t width = rest.starts_with("%@") ? 2 : rest.starts_with("%lld") ? 4 : 0;
        if (width == 0 || value == values.end()) {
            out += '%';
            at = percent + 1;
            continue;
        }
        if (const auto* word = std::get_if<std::string_view>(&*value)) {
            out += *word;
        } else {
            out += std::to_string(std::get<std::int64_t>(*value));
        }
        ++value;
        at = percent + width;
    }
    return out;
}

}  // namespace quellmark::wording
