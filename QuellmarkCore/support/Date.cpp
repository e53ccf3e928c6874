#include "QuellmarkCore/support/Date.hpp"

#include <fmt/core.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quellmark::dates {
namespace {

using namespace std::chrono;

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr std::int64_t kReferenceDateUnix = 978307200;

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> kWeekdays = {"sun", "mon", "tue", "wed",
                                                       "thu", "fri", "sat"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
constexpr std::array<std::string_view, 12> kMonthTitles = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kWeekdayTitles = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsLower(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// A civil UTC time plus an offset east of UTC, checked field by field.
std::optional<Date> makeDate(int y, int mo, int d, int h, int mi, int s, std::int64_t nanos,
                             int offsetMinutes) {
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // Second 60 is a leap second: it lands on the next minute's first second.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    // Keep within the range a nanosecond time point can hold (1678-2262).
    if (y < 1678 || y > 2261) {
        return std::nullopt;
    }
    const auto local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{nanos};
    return time_point_cast<system_clock::duration>(local - minutes{offsetMinutes});
}

// "+hh:mm", "+hhmm", "+hh" (and '-'); returns minutes east of UTC.
std::optional<int> numericOffset(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
        return std::nullopt;
    }
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto h = digits(text, pos, 2);
    if (!h) {
        return std::nullopt;
    }
    int m = 0;
    if (pos < text.size()) {
        expect(text, pos, ':');
        const auto mm = digits(text, pos, 2);
        if (!mm) {
            return std::nullopt;
        }
        m = *mm;
    }
    if (*h > 23 || m > 59) {
        return std::nullopt;
    }
    return sign * (*h * 60 + m);
}

struct Civil {
    int year;
    unsigned month;
    unsigned day;
    unsigned weekday;
    int hour;
    int minute;
    int second;
};

Civil civil(Date date) {
    const auto secs = floor<seconds>(date);
    const auto dayPoint = floor<days>(secs);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss time{secs - dayPoint};
    return Civil{int(ymd.year()),
                 unsigned(ymd.month()),
                 unsigned(ymd.day()),
                 weekday{dayPoint}.c_encoding(),
                 static_cast<int>(time.hours().count()),
                 static_cast<int>(time.minutes().count()),
                 static_cast<int>(time.seconds().count())};
}

std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

template <std::size_t N>
std::optional<std::size_t> indexOfWord(std::string_view word,
                                       const std::array<std::string_view, N>& shortNames,
                                       const std::array<std::string_view, N>& longNames) {
    for (std::size_t i = 0; i < N; ++i) {
        if (equalsLower(word, shortNames[i]) || equalsLower(word, longNames[i])) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<int> number(std::string_view word, std::size_t minDigits, std::size_t maxDigits) {
    if (word.size() < minDigits || word.size() > maxDigits) {
        return std::nullopt;
    }
    std::size_t pos = 0;
    return digits(word, pos, word.size());
}

std::optional<int> zoneOffset(std::string_view word) {
    struct Named {
        std::string_view name;
        int minutes;
    };
    static constexpr std::array<Named, 12> kZones = {{{"gmt", 0},
                                                      {"utc", 0},
                                                      {"ut", 0},
                                                      {"z", 0},
                                                      {"est", -5 * 60},
                                                      {"edt", -4 * 60},
                                                      {"cst", -6 * 60},
                                                      {"cdt", -5 * 60},
                                                      {"mst", -7 * 60},
                                                      {"mdt", -6 * 60},
                                                      {"pst", -8 * 60},
                                                      {"pdt", -7 * 60}}};
    for (const auto& zone : kZones) {
        if (equalsLower(word, zone.name)) {
            return zone.minutes;
        }
    }
    if (word.size() == 5 || word.size() == 6) {  // "+0200" or "+02:00"
        std::size_t pos = 0;
        auto offset = numericOffset(word, pos);
        if (offset && pos == word.size()) {
            return offset;
        }
    }
    return std::nullopt;
}

}  // namespace

double secondsSinceReferenceDate(Date date) {
    // Whole seconds and the fraction apart: a present-day count of nanoseconds is beyond the
    // integers a double holds exactly, so converting it whole moved a stored date's fraction by
    // up to 128 ns (786000000.25 did not come back), and the date did not read back the same.
    const auto sinceUnix = date.time_since_epoch();
    const auto whole = floor<seconds>(sinceUnix);
    const auto fraction = duration_cast<nanoseconds>(sinceUnix - whole);
    return static_cast<double>(whole.count() - kReferenceDateUnix) +
           static_cast<double>(fraction.count()) / 1e9;
}

bool isRepresentableSecondsSinceReferenceDate(double value) {
    if (!std::isfinite(value)) {
        return false;
    }
    // The nanosecond range ends near ±9.2e9 seconds from 1970; keep a margin for rounding.
    const double unix = value + static_cast<double>(kReferenceDateUnix);
    return std::abs(unix) < 9.2e9;
}

Date fromSecondsSinceReferenceDate(double value) {
    if (std::isnan(value)) {
        return Date{seconds{kReferenceDateUnix}};
    }
    if (!isRepresentableSecondsSinceReferenceDate(value)) {
        return value > 0 ? Date::max() : Date::min();
    }
    // Whole seconds and the fraction apart, so large values keep their sub-second part.
    const double whole = std::floor(value);
    const auto nanos = static_cast<std::int64_t>(std::llround((value - whole) * 1e9));
    return Date{seconds{static_cast<std::int64_t>(whole) + kReferenceDateUnix} +
                nanoseconds{nanos}};
}

std::optional<Date> parseIso8601(std::string_view text) {
    std::size_t pos = 0;
    const auto y = digits(text, pos, 4);
    if (!y || !expect(text, pos, '-')) {
        return std::nullopt;
    }
    const auto mo = digits(text, pos, 2);
    if (!mo || !expect(text, pos, '-')) {
        return std::nullopt;
    }
    const auto d = digits(text, pos, 2);
    if (!d || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
        return std::nullopt;
    }
    ++pos;
    const auto h = digits(text, pos, 2);
    if (!h || !expect(text, pos, ':')) {
        return std::nullopt;
    }
    const auto mi = digits(text, pos, 2);
    if (!mi || !expect(text, pos, ':')) {
        return std::nullopt;
    }
    const auto s = digits(text, pos, 2);
    if (!s) {
        return std::nullopt;
    }
    std::int64_t nanos = 0;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        std::size_t count = 0;
        std::int64_t scale = 100'000'000;
        while (pos < text.size() && isDigit(text[pos])) {
            if (count < 9) {
                nanos += (text[pos] - '0') * scale;
                scale /= 10;
            }
            ++count;
            ++pos;
        }
        if (count == 0) {
            return std::nullopt;
        }
    }
    int offset = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else {
        const auto numeric = numericOffset(text, pos);
        if (!numeric) {
            return std::nullopt;
        }
        offset = *numeric;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return makeDate(*y, *mo, *d, *h, *mi, *s, nanos, offset);
}

std::string formatIso8601(Date date) {
    const Civil c = civil(date);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", c.year, c.month, c.day, c.hour,
                       c.minute, c.second);
}

std::optional<Date> parseRfc822(std::string_view text) {
    auto words = splitWords(text);
    if (!words.empty() && indexOfWord(words.front(), kWeekdays, kWeekdayNames)) {
        words.erase(words.begin());
    }
    if (words.size() != 5) {
        return std::nullopt;
    }
    const auto d = number(words[0], 1, 2);
    const auto mo = indexOfWord(words[1], kMonths, kMonthNames);
    auto y = number(words[2], 2, 4);
    if (!d || !mo || !y || words[2].size() == 3) {
        return std::nullopt;
    }
    if (words[2].size() == 2) {
        *y += *y < 50 ? 2000 : 1900;
    }
    // "hh:mm" or "hh:mm:ss"
    const std::string_view time = words[3];
    std::size_t pos = 0;
    const auto h = digits(time, pos, 2);
    if (!h || !expect(time, pos, ':')) {
        return std::nullopt;
    }
    const auto mi = digits(time, pos, 2);
    if (!mi) {
        return std::nullopt;
    }
    int s = 0;
    if (pos < time.size()) {
        if (!expect(time, pos, ':')) {
            return std::nullopt;
        }
        const auto ss = digits(time, pos, 2);
        if (!ss) {
            return std::nullopt;
        }
        s = *ss;
    }
    if (pos != time.size()) {
        return std::nullopt;
    }
    const auto offset = zoneOffset(words[4]);
    if (!offset) {
        return std::nullopt;
    }
    return makeDate(*y, static_cast<int>(*mo) + 1, *d, *h, *mi, s, 0, *offset);
}

std::string formatRfc1123(Date date) {
    const Civil c = civil(date);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kWeekdayTitles[c.weekday], c.day,
                       kMonthTitles[c.month - 1], c.year, c.hour, c.minute, c.second);
}

}  // namespace quellmark::dates
