#include "QuellmarkCore/install/BackupRetention.hpp"

#include <algorithm>
#include <cstdlib>

namespace quellmark::backup_retention {

std::int64_t budgetChoice(std::int64_t gigabytes) noexcept {
    // Clamped first so that the distances below cannot overflow.
    const std::int64_t clamped = std::clamp<std::int64_t>(gigabytes, -1, 1000);
    std::int64_t best = noBudget;
    for (const std::int64_t choice : budgetChoices) {
        // Choices rise, so "not farther" lets the larger one win a tie.
        if (std::abs(choice - clamped) <= std::abs(best - clamped)) {
            best = choice;
        }
    }
    return best;
}

std::optional<std::int64_t> budgetBytes(std::int64_t gigabytes) noexcept {
    const std::int64_t choice = budgetChoice(gigabytes);
    if (choice == noBudget) {
        return std::nullopt;
    }
    return choice * 1'000'000'000;
}

}  // namespace quellmark::backup_retention
