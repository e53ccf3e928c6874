#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark::json {

Json encodeReferenceDate(Date date) {
    return dates::secondsSinceReferenceDate(date);
}

std::optional<Date> decodeReferenceDate(const Json& value) {
    if (!value.is_number() || value.is_boolean()) {
        return std::nullopt;
    }
    const double seconds = value.get<double>();
    if (!dates::isRepresentableSecondsSinceReferenceDate(seconds)) {
        return std::nullopt;
    }
    return dates::fromSecondsSinceReferenceDate(seconds);
}

std::optional<Json> parse(std::string_view text) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpPretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quellmark::json
