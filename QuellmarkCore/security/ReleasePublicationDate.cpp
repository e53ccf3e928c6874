#include "QuellmarkCore/security/ReleasePublicationDate.hpp"

#include <chrono>

namespace quellmark {
namespace {

bool digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// "yyyy-mm-dd" naming a day that exists.
bool isCalendarDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text.substr(0, 4)) ||
        !digits(text.substr(5, 2)) || !digits(text.substr(8, 2))) {
        return false;
    }
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const unsigned month = static_cast<unsigned>(std::stoi(std::string(text.substr(5, 2))));
    const unsigned day = static_cast<unsigned>(std::stoi(std::string(text.substr(8, 2))));
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                       std::chrono::day{day}}
        .ok();
}

}  // namespace

std::optional<Date> ReleasePublicationDate::parse(std::string_view text) {
    if (text.size() > 96) {
        return std::nullopt;
    }
    if (text.size() >= 20 && isCalendarDate(text.substr(0, 10))) {
        if (auto date = dates::parseIso8601(text)) {
            return date;
        }
    }
    return dates::parseRfc822(text);
}

}  // namespace quellmark
