#include "QuellmarkCore/look/Format.hpp"

#include "QuellmarkCore/support/Localized.hpp"

#include <unicode/datefmt.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace quellmark {

namespace {

icu::Locale localeOf(std::string_view name) {
    return name.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(name).c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// One formatter of each kind per thread and locale: ICU formatters are not shared across threads.
template <class F, class Make>
F* cached(std::map<std::string, std::unique_ptr<F>>& cache, std::string_view locale, Make make) {
    const std::string key(locale);
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache.emplace(key, make(localeOf(locale))).first;
    }
    return found->second.get();
}

icu::DateFormat* dayFormatter(std::string_view locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> cache;
    return cached(cache, locale, [](const icu::Locale& l) {
        return std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, l));
    });
}

icu::DateFormat* dayAndTimeFormatter(std::string_view locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> cache;
    return cached(cache, locale, [](const icu::Locale& l) {
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, l));
    });
}

icu::RelativeDateTimeFormatter* relativeFormatter(std::string_view locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> cache;
    return cached(cache, locale, [](const icu::Locale& l) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            l, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    });
}

std::string message(std::string_view english, std::int64_t count, std::string_view locale) {
    const auto pattern = icu::UnicodeString::fromUTF8(tr(english));
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(pattern, localeOf(locale), status);
    const icu::Formattable values[] = {icu::Formattable(static_cast<int64_t>(count))};
    icu::UnicodeString out;
    icu::FieldPosition position;
    if (U_SUCCESS(status)) {
        format.format(values, 1, out, position, status);
    }
    return U_SUCCESS(status) ? utf8(out) : std::string(english);
}

// Tenths of a unit, rounded half up; never zero for a positive count.
std::string tenths(std::int64_t count, std::int64_t unit, std::string_view suffix) {
    std::int64_t t = (count / unit) * 10 + ((count % unit) * 10 + unit / 2) / unit;
    if (t == 0 && count > 0) {
        t = 1;
    }
    std::string text = std::to_string(t / 10);
    if (t % 10 != 0) {
        text += "." + std::to_string(t % 10);
    }
    return text + std::string(suffix);
}

}  // namespace

std::string Format::dayAndTime(Date date, std::string_view locale) {
    icu::DateFormat* format = dayAndTimeFormatter(locale);
    if (format == nullptr) {
        return dates::formatIso8601(date);
    }
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString out;
    format->format(static_cast<UDate>(millis), out);
    return utf8(out);
}

std::string Format::day(Date date, std::string_view locale) {
    icu::DateFormat* format = dayFormatter(locale);
    if (format == nullptr) {
        return dates::formatIso8601(date).substr(0, 10);
    }
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString out;
    format->format(static_cast<UDate>(millis), out);
    return utf8(out);
}

std::string Format::relative(Date date, Date now, std::string_view locale) {
    const double ago = std::chrono::duration<double>(now - date).count();
    if (ago < justNowSeconds) {
        return tr("just now");
    }
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
        {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    const Unit* chosen = &units[std::size(units) - 1];
    for (const Unit& unit : units) {
        if (ago >= unit.seconds) {
            chosen = &unit;
            break;
        }
    }
    const double count = std::floor(ago / chosen->seconds);
    icu::RelativeDateTimeFormatter* format = relativeFormatter(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    if (format != nullptr) {
        format->formatNumeric(-count, chosen->unit, out, status);
    }
    // Without the locale's wording the day still says when.
    return format != nullptr && U_SUCCESS(status) ? utf8(out) : day(date, locale);
}

std::string Format::minutes(std::int64_t count, std::string_view locale) {
    if (count == 1) {
        return tr("about a minute");
    }
    return message("about {0,number,integer} minutes", count, locale);
}

std::string Format::bytes(std::int64_t count) {
    constexpr std::int64_t megabyte = 1'000'000;
    constexpr std::int64_t gigabyte = 1'000'000'000;
    if (count <= 0) {
        return "0 MB";
    }
    // A count that rounds to a thousand megabytes is shown as a gigabyte.
    if (count >= gigabyte - megabyte / 20) {
        return tenths(count, gigabyte, " GB");
    }
    return tenths(count, megabyte, " MB");
}

}  // namespace quellmark
