// The stored custom look ("appLookCustom"): data over the size bound is refused unread, and a look
// read from the store is written as text that reads back as the same look and writes as the same
// text again, so a theme the person made survives every launch unchanged. The colours worked out
// of a stored look are drawn at once, so working them out must hold up too.

#include "QuellmarkCore/look/CustomLook.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(custom_look) {
    withinLinearTime(data.size(), [&] {
        const auto first = CustomLook::fromStored(text(data));
        if (!first) {
            return;
        }
        check(data.size() <= CustomLook::maximumStoredSize, "data over the size bound was read");
        const std::string stored = first->stored();
        check(!stored.empty() && stored.size() <= CustomLook::maximumStoredSize,
              "a look read from the store cannot be stored again");
        const auto second = CustomLook::fromStored(stored);
        check(second.has_value(), "a stored look does not read back");
        check(*second == *first, "a stored look reads back as another look");
        check(second->stored() == stored, "a stored look is written differently");
        check(second->preset() == first->preset(), "a stored look names another preset");
        for (const LookAppearance appearance : {LookAppearance::dark, LookAppearance::light}) {
            for (const bool increasedContrast : {false, true}) {
                check(first->tokens(appearance, increasedContrast) ==
                          second->tokens(appearance, increasedContrast),
                      "a stored look draws in other colours");
            }
        }
    });
}

}  // namespace quellmark::fuzz
