#include "QuellmarkCore/models/DateStamp.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/versions/VersionText.hpp"

namespace quellmark {

namespace vt = versiontext;

namespace {

bool isYear(std::int64_t year) {
    return year >= 1990 && year <= 2099;
}

}  // namespace

bool DateStamp::isDate(std::string_view text) {
    const auto length = text.size();
    if ((length != 8 && length != 10 && length != 12 && length != 14) || !vt::isAsciiDigits(text)) {
        return false;
    }
    const auto year = *vt::readInt64(text.substr(0, 4));
    const auto month = *vt::readInt64(text.substr(4, 2));
    const auto day = *vt::readInt64(text.substr(6, 2));
    return isYear(year) && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool DateStamp::leads(std::string_view text) {
    const auto first = AppVersion::firstNumber(text);
    return first && isDate(*first);
}

bool DateStamp::writtenAsDate(std::string_view text) {
    const auto first = AppVersion::firstNumber(text);
    if (!first) {
        return false;
    }
    if (isDate(*first)) {
        return true;
    }
    const auto year = first->size() == 4 ? vt::readInt64(*first) : std::nullopt;
    return year && isYear(*year);
}

ComparisonResult DateStamp::compare(std::string_view a, std::string_view b) {
    const auto firstA = AppVersion::firstNumber(a);
    const auto firstB = AppVersion::firstNumber(b);
    if (firstA && firstB && isDate(*firstA) && isDate(*firstB)) {
        const auto dayA = std::string_view(*firstA).substr(0, 8);
        const auto dayB = std::string_view(*firstB).substr(0, 8);
        if (dayA != dayB) {
            return dayA < dayB ? ComparisonResult::ascending : ComparisonResult::descending;
        }
        if (firstA->size() != firstB->size()) {
            return ComparisonResult::same;
        }
    }
    return AppVersion::compare(a, b);
}

std::optional<DateStamp::Counterpart> DateStamp::counterpart(
    std::string_view published, std::string_view installedShort, std::string_view installedBuild,
    std::optional<std::string_view> recorded) {
    if (!leads(published)) {
        return std::nullopt;
    }
    if (!AppVersion::isComparable(installedShort) || writtenAsDate(installedShort)) {
        return std::nullopt;
    }
    if (leads(installedBuild)) {
        return Counterpart{Date{std::string(installedBuild), true}};
    }
    if (recorded && leads(*recorded)) {
        return Counterpart{Date{std::string(*recorded), false}};
    }
    return Counterpart{Nothing{}};
}

}  // namespace quellmark
