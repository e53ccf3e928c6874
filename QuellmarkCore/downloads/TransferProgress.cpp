#include "QuellmarkCore/downloads/TransferProgress.hpp"

#include "QuellmarkCore/support/Localized.hpp"

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellmark {

namespace {

// Fills a translated pattern with ICU, so a translation may reorder the values and counts follow
// the locale's digits.
std::string formatLine(std::string_view english, const icu::Formattable* values, int count) {
    const auto pattern = icu::UnicodeString::fromUTF8(tr(english));
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(pattern, icu::Locale::getDefault(), status);
    icu::UnicodeString out;
    icu::FieldPosition position;
    if (U_SUCCESS(status)) {
        format.format(values, count, out, position, status);
    }
    if (U_FAILURE(status)) {
        return std::string(english);
    }
    std::string text;
    out.toUTF8String(text);
    return text;
}

icu::Formattable textValue(const std::string& text) {
    return icu::Formattable(icu::UnicodeString::fromUTF8(text));
}

std::optional<std::int64_t> roundedPositive(double value) {
    if (!std::isfinite(value) || value >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const auto rounded = static_cast<std::int64_t>(std::llround(value));
    if (rounded <= 0) {
        return std::nullopt;
    }
    return rounded;
}

std::string timeLeftSuffix(const std::string& l2, const TimeLeft& left) {
    const icu::Formattable count(static_cast<int32_t>(left.count));
    switch (left.kind) {
        case TimeLeft::Kind::minutes: {
            const icu::Formattable values[] = {textValue(l2), count};
            return formatLine("{0}, about {1,number,integer} min left", values, 2);
        }
        case TimeLeft::Kind::hours: {
            const icu::Formattable values[] = {textValue(l2), count};
            return formatLine("{0}, about {1,number,integer} hr left", values, 2);
        }
        case TimeLeft::Kind::underAMinute: {
            const icu::Formattable values[] = {textValue(l2)};
            return formatLine("{0}, under a minute left", values, 1);
        }
        case TimeLeft::Kind::overADay: {
            const icu::Formattable values[] = {textValue(l2)};
            return formatLine("{0}, more than a day left", values, 1);
        }
    }
    return l2;
}

}  // namespace

std::optional<TimeLeft> TimeLeft::fromSeconds(std::int64_t seconds) {
    if (seconds <= 0) {
        return std::nullopt;
    }
    if (seconds < 60) {
        return underAMinute();
    }
    if (seconds <= 3600) {
        return minutes(static_cast<int>((seconds + 59) / 60));
    }
    // Nearest hour, halves up: seconds are positive here.
    const std::int64_t hoursCount = (seconds + 1800) / 3600;
    if (hoursCount <= 24) {
        return hours(static_cast<int>(hoursCount));
    }
    return overADay();
}

TransferProgress TransferProgress::held(bool isPaused) const {
    TransferProgress copy = *this;
    copy.paused = isPaused;
    return copy;
}

bool TransferProgress::supersedes(const TransferProgress& other) const {
    if (startedOver != other.startedOver) {
        return startedOver > other.startedOver;
    }
    return received >= other.received;
}

std::optional<double> TransferProgress::fraction() const {
    if (!total || *total <= 0) {
        return std::nullopt;
    }
    const double f = static_cast<double>(received) / static_cast<double>(*total);
    if (std::isnan(f)) {
        return 0.0;
    }
    return std::clamp(f, 0.0, 1.0);
}

std::optional<std::int64_t> TransferProgress::secondsRemaining() const {
    if (paused || !total || received <= 0 || *total < received ||
        rateMeasuredFor < settlingSeconds || !rate(bytesPerSecond)) {
        return std::nullopt;
    }
    return roundedPositive(static_cast<double>(*total - received) / bytesPerSecond);
}

std::vector<std::string> TransferProgress::lines() const {
    const bool known = total && received > 0 && received <= *total;
    if (paused) {
        if (known) {
            const icu::Formattable values[] = {textValue(megabyteCount(received)),
                                               textValue(megabytes(*total))};
            return {formatLine("Paused at {0} of {1}", values, 2)};
        }
        if (received <= 0) {
            return {tr("Download paused")};
        }
        const icu::Formattable values[] = {textValue(megabytes(received))};
        return {formatLine("Paused at {0}", values, 1)};
    }
    const auto shownRate = rate(bytesPerSecond);
    if (known) {
        const icu::Formattable ofValues[] = {textValue(megabyteCount(received)),
                                             textValue(megabytes(*total))};
        const std::string l1 = formatLine("Downloading {0} of {1}", ofValues, 2);
        if (!shownRate) {
            return {l1};
        }
        const icu::Formattable atValues[] = {textValue(megabyteCount(received)),
                                             textValue(megabytes(*total)), textValue(*shownRate)};
        const std::string l2 = formatLine("Downloading {0} of {1} at {2}", atValues, 3);
        const auto seconds = secondsRemaining();
        const auto left = seconds ? TimeLeft::fromSeconds(*seconds) : std::nullopt;
        if (!left) {
            return {l2, l1};
        }
        return {timeLeftSuffix(l2, *left), l2, l1};
    }
    if (received <= 0) {
        return {tr("Downloading")};
    }
    const icu::Formattable values[] = {textValue(megabytes(received))};
    const std::string plain = formatLine("Downloading, {0}", values, 1);
    if (!shownRate) {
        return {plain};
    }
    const icu::Formattable atValues[] = {textValue(megabytes(received)), textValue(*shownRate)};
    return {formatLine("Downloading, {0} at {1}", atValues, 2), plain};
}

std::string TransferProgress::line() const { return lines().front(); }

std::optional<std::string> TransferProgress::rate(double bytesPerSecond) {
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond < 1000) {
        return std::nullopt;
    }
    if (bytesPerSecond < 1'000'000) {
        return std::to_string(static_cast<std::int64_t>(bytesPerSecond / 1000)) + " KB/s";
    }
    // Rates beyond what an int64 of tenths holds are shown at that ceiling rather than overflowing.
    const double tenthsExact = std::min(bytesPerSecond / 100'000, 9.0e18);
    const auto tenths = static_cast<std::int64_t>(tenthsExact);
    if (tenths > 99) {
        return std::to_string(tenths / 10) + " MB/s";
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB/s";
}

std::string TransferProgress::megabyteCount(std::int64_t bytes) {
    if (bytes < 0) {
        return "0.0";
    }
    if (bytes <= 9'999'999) {
        const std::int64_t tenths = bytes / 100'000;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    }
    return std::to_string(bytes / 1'000'000);
}

std::string TransferProgress::megabytes(std::int64_t bytes) { return megabyteCount(bytes) + " MB"; }

}  // namespace quellmark
