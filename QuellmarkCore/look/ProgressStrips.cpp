#include "QuellmarkCore/look/ProgressStrips.hpp"

#include "QuellmarkCore/support/Localized.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quellmark {

progress_strip::Shown progress_strip::shown(AppLook look, std::optional<double> fraction) {
    if (look != AppLook::quellmark) {
        return Shown{true, false, std::nullopt};
    }
    return fraction ? Shown{false, true, LookRole::vesk} : Shown{true, false, LookRole::vesk};
}

std::string progress_strip::spokenValue(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction)) {
        return tr("Working, size unknown");
    }
    // Callers pass 0 to 1; a stray huge value must not overflow the whole number.
    const double percent = std::clamp(std::trunc(*fraction * 100), -1e15, 1e15);
    std::string text = tr("%lld percent");
    const std::string number = std::to_string(static_cast<long long>(percent));
    if (const auto at = text.find("%lld"); at != std::string::npos) {
        text.replace(at, 4, number);
    }
    return text;
}

double progress_strip::clamped(double fraction) {
    if (std::isnan(fraction)) {
        return 0;
    }
    return std::clamp(fraction, 0.0, 1.0);
}

double progress_strip::fillWidth(double width, double fraction) {
    const double amount = clamped(fraction);
    return std::max(width * amount, amount > 0 ? minimumFill : 0.0);
}

std::string progress_strip::checkingText() { return tr("Checking\u2026"); }

}  // namespace quellmark
