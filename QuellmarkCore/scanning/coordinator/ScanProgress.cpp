#include "QuellmarkCore/scanning/coordinator/ScanProgress.hpp"

#include <initializer_list>
#include <string_view>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace {

/// The translated text of an English text whose numbers are written "%lld", with the numbers put
/// in, in order.
std::string counted(std::string_view english, std::initializer_list<std::int64_t> numbers) {
    const std::string text = tr(english);
    std::string out;
    out.reserve(text.size() + 16);
    auto number = numbers.begin();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t placeholder = text.find("%lld", at);
        if (placeholder == std::string::npos || number == numbers.end()) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, placeholder - at);
        out += std::to_string(*number++);
        at = placeholder + 4;
    }
    return out;
}

}  // namespace

void ScanProgress::listed(std::int64_t count) {
    if (phase.kind() != Phase::Case::listing) {
        return;
    }
    total = count < 0 ? 0 : count;
    phase = Phase::checking();
}

void ScanProgress::appFinished() {
    if (phase.kind() == Phase::Case::checking && total && finished < *total) {
        ++finished;
    }
}

void ScanProgress::appsFinished() {
    if (phase.kind() == Phase::Case::checking && total && finished == *total) {
        phase = Phase::finishing();
    }
}

void ScanProgress::end(bool completed) {
    if (!isRunning()) {
        return;
    }
    phase = Phase::ended(completed && (!total || finished == *total));
}

std::optional<double> ScanProgress::fraction() const {
    if (!total || *total <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(finished) / static_cast<double>(*total);
}

std::optional<double> ScanProgress::barFraction() const {
    if (phase.kind() == Phase::Case::finishing) {
        return std::nullopt;
    }
    return fraction();
}

std::string ScanProgress::countLine() const {
    if (!total) {
        return tr("Finding the apps on this Mac");
    }
    if (*total == 0) {
        return tr("No apps to check");
    }
    if (*total == 1) {
        return counted("%lld of 1 app checked", {finished});
    }
    return counted("%lld of %lld apps checked", {finished, *total});
}

std::optional<std::string> ScanProgress::note() const {
    switch (phase.kind()) {
        case Phase::Case::finishing:
            return tr("Reading Homebrew's packages");
        case Phase::Case::listing:
        case Phase::Case::checking:
            if (repeated) {
                return tr("Checking again after a change");
            }
            return std::nullopt;
        case Phase::Case::ended:
            return std::nullopt;
    }
    return std::nullopt;
}

std::string ScanProgress::spoken() const {
    std::string text = tr("Checking for updates") + ", " + countLine();
    if (const auto extra = note()) {
        text += ", " + *extra;
    }
    return text;
}

}  // namespace quellmark
