// Property lists (XML or binary) from any bundle: a value or nullopt, never an exception nor an
// abort, and no string or key with a character the platform's strings cannot hold (U+0000).

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {
namespace {

void checkStrings(const plist::Value& value) {
    if (const auto* text = value.as<std::string>()) {
        check(text->find('\0') == std::string::npos, "a string holding U+0000");
    } else if (const auto* array = value.as<plist::Array>()) {
        for (const auto& element : *array) {
            checkStrings(element);
        }
    } else if (const auto* dictionary = value.as<plist::Dictionary>()) {
        for (const auto& [key, element] : *dictionary) {
            check(key.find('\0') == std::string::npos, "a key holding U+0000");
            checkStrings(element);
        }
    }
}

}  // namespace

QUELLMARK_FUZZ_TARGET(plist) {
    withinLinearTime(data.size(), [&] {
        std::optional<plist::Value> value;
        try {
            value = plist::parse(text(data));
        } catch (const std::exception& error) {
            fail(std::string("parse threw: ") + error.what());
        }
        if (value) {
            checkStrings(*value);
        }
    });
}

}  // namespace quellmark::fuzz
