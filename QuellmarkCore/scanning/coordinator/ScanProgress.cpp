#include "QuellmarkCore/scanning/coordinator/ScanProgress.hpp"

#include <initializer_list>
#include <string_view>

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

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
        return wording::filled("%lld of 1 app checked", {finished});
    }
    return wording::filled("%lld of %lld apps checked", {finished, *total});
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
