#pragma once
// What drawing code needs of the look, as one small snapshot it can copy from any thread: the
// generation it belongs to and, when a custom look is worn, that look's colours for both sides
// worked out once, its style and the text side of the top band.
// Thread contract: `value()` and `replace()` may be called from any thread; one mutex guards the
// snapshot and is held only while copying it, never while calling out.

#include <cstdint>
#include <mutex>
#include <optional>

#include "QuellmarkCore/look/CustomLook.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark {

class LookDrawn {
public:
    struct CustomTokens {
        LookTokens dark;
        LookTokens light;
        bool operator==(const CustomTokens&) const = default;
    };

    struct Value {
        std::int64_t generation = 0;
        std::optional<CustomTokens> custom;
        CustomLook::Style style;
        LookAppearance bandOnDark = LookAppearance::dark;
        LookAppearance bandOnLight = LookAppearance::dark;

        /// Without a worn custom look: the built-in look, whose band always carries light text.
        Value(std::int64_t generation, const std::optional<CustomLook>& worn);

        /// The side's colours: the worn custom look's, else the built-in Quellmark look's.
        LookTokens tokens(LookAppearance appearance, bool increasedContrast) const;
        LookAppearance bandAppearance(LookAppearance window) const;

        bool operator==(const Value&) const = default;
    };

    LookDrawn();

    Value value() const;
    void replace(Value value);

private:
    mutable std::mutex lock_;
    Value stored_;
};

}  // namespace quellmark
