#include "QuellmarkCore/look/LookDrawn.hpp"

#include <utility>

namespace quellmark {

LookDrawn::Value::Value(std::int64_t generation, const std::optional<CustomLook>& worn)
    : generation(generation) {
    if (!worn) {
        return;
    }
    custom = CustomTokens{worn->tokens(LookAppearance::dark), worn->tokens(LookAppearance::light)};
    style = worn->style;
    bandOnDark = worn->bandAppearance(LookAppearance::dark);
    bandOnLight = worn->bandAppearance(LookAppearance::light);
}

LookTokens LookDrawn::Value::tokens(LookAppearance appearance, bool increasedContrast) const {
    if (!custom) {
        return LookTokens::tokens(appearance, increasedContrast);
    }
    const LookTokens& side = appearance == LookAppearance::dark ? custom->dark : custom->light;
    return side.increasingContrast(increasedContrast);
}

LookAppearance LookDrawn::Value::bandAppearance(LookAppearance window) const {
    return window == LookAppearance::dark ? bandOnDark : bandOnLight;
}

LookDrawn::LookDrawn() : stored_(0, std::nullopt) {}

LookDrawn::Value LookDrawn::value() const {
    std::lock_guard guard(lock_);
    return stored_;
}

void LookDrawn::replace(Value value) {
    // Built by the caller before the lock is taken; only the swap happens under it.
    std::lock_guard guard(lock_);
    std::swap(stored_, value);
}

}  // namespace quellmark
