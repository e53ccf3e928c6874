#include "QuellmarkCore/look/LookColorTables.hpp"

#include <utility>

namespace quellmark {

const LookTokens& LookColorTables::Table::tokens(LookAppearance appearance,
                                                 bool increasedContrast) const {
    if (appearance == LookAppearance::dark) {
        return increasedContrast ? darkContrast : dark;
    }
    return increasedContrast ? lightContrast : light;
}

LookColorTables::LookColorTables(const LookDrawn& drawn) : drawn_(drawn) {}

std::shared_ptr<const LookColorTables::Table> LookColorTables::table() const {
    // Copied before our own lock is taken: the two locks are never held together.
    const LookDrawn::Value value = drawn_.value();
    std::lock_guard guard(lock_);
    // Generations only grow: a reader holding an older snapshot keeps the newer table.
    if (!built_ || built_->generation < value.generation) {
        built_ = std::make_shared<const Table>(Table{
            value.generation,
            value.tokens(LookAppearance::dark, false),
            value.tokens(LookAppearance::light, false),
            value.tokens(LookAppearance::dark, true),
            value.tokens(LookAppearance::light, true),
        });
    }
    return built_;
}

LookColor LookColorTables::color(LookRole role, LookAppearance appearance,
                                 bool increasedContrast) const {
    return table()->tokens(appearance, increasedContrast)[role];
}

LookAppearance look_window_side::fromDesktop(std::optional<std::uint32_t> colorScheme,
                                             double windowLightness) {
    if (colorScheme == prefersDark) {
        return LookAppearance::dark;
    }
    if (colorScheme == prefersLight) {
        return LookAppearance::light;
    }
    return windowLightness < 0.5 ? LookAppearance::dark : LookAppearance::light;
}

}  // namespace quellmark
