#include "QuellmarkCore/support/Calendar.hpp"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace quellmark {

namespace {

UDate toUDate(Date date) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

Date fromUDate(UDate millis) {
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(millis)))));
}

icu::TimeZone* zoneNamed(const std::string& id) {
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id));
}

// A fresh Gregorian calendar in the zone, with the clock-change rules this type promises.
std::unique_ptr<icu::Calendar> make(const std::string& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zoneNamed(zone), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    calendar->setLenient(true);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

std::optional<Date> read(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return fromUDate(millis);
}

}  // namespace

Calendar Calendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone) {
        zone->getID(id);
    }
    std::string text;
    id.toUTF8String(text);
    return inZone(text);
}

Calendar Calendar::inZone(std::string_view zoneID) {
    std::string id(zoneID);
    std::unique_ptr<icu::TimeZone> zone(zoneNamed(id));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        id = "UTC";
    }
    return Calendar(std::move(id));
}

Calendar::Components Calendar::components(Date date) const {
    Components parts;
    auto calendar = make(zone_);
    if (!calendar) {
        return parts;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    parts.year = calendar->get(UCAL_YEAR, status);
    parts.month = calendar->get(UCAL_MONTH, status) + 1;
    parts.day = calendar->get(UCAL_DATE, status);
    parts.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    parts.minute = calendar->get(UCAL_MINUTE, status);
    parts.second = calendar->get(UCAL_SECOND, status);
    if (calendar->get(UCAL_ERA, status) == icu::GregorianCalendar::BC) {
        parts.year = 1 - parts.year;
    }
    return U_SUCCESS(status) ? parts : Components{};
}

int Calendar::weekday(Date date) const {
    auto calendar = make(zone_);
    if (!calendar) {
        return 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    const int day = calendar->get(UCAL_DAY_OF_WEEK, status);
    return U_SUCCESS(status) ? day : 1;
}

std::optional<Date> Calendar::date(const Components& local) const {
    auto calendar = make(zone_);
    if (!calendar) {
        return std::nullopt;
    }
    calendar->clear();
    calendar->set(local.year, local.month - 1, local.day, local.hour, local.minute, local.second);
    return read(*calendar);
}

Date Calendar::startOfDay(Date date) const {
    auto parts = components(date);
    parts.hour = parts.minute = parts.second = 0;
    return this->date(parts).value_or(date);
}

std::optional<Date> Calendar::settingTime(Date date, int hour, int minute) const {
    auto parts = components(date);
    parts.hour = hour;
    parts.minute = minute;
    parts.second = 0;
    return this->date(parts);
}

std::optional<Date> Calendar::addingDays(Date date, int days) const {
    auto calendar = make(zone_);
    if (!calendar) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    calendar->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return read(*calendar);
}

bool Calendar::isSameDay(Date a, Date b) const {
    const auto x = components(a);
    const auto y = components(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

std::string Calendar::format(Date date, std::string_view skeleton, std::string_view locale) const {
    const icu::Locale where =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status)) {
        return dates::formatIso8601(date);
    }
    const auto pattern =
        generator->getBestPattern(icu::UnicodeString::fromUTF8(std::string(skeleton)), status);
    icu::SimpleDateFormat formatter(pattern, where, status);
    if (U_FAILURE(status)) {
        return dates::formatIso8601(date);
    }
    formatter.adoptTimeZone(zoneNamed(zone_));
    icu::UnicodeString out;
    formatter.format(toUDate(date), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

}  // namespace quellmark
