// The label test every launch-job label passes before it names a file or reaches a command.

#include "QuellmarkCore/install/LaunchdSystemDomain.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellmark {
namespace {

TEST(LaunchdSystemDomainTests, ALabelIsShortPlainAscii) {
    struct Case {
        std::string text;
        bool label;
    };
    const Case cases[] = {
        {"com.example.Editor-helper_2", true},
        {"...", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"", false},
        {"com.example/../x", false},
        {"com example", false},
        {"com:example", false},
        {"caf\u00e9", false},
        {"e\u0301", false},  // one character, but its accent lies above U+007F
        {"label\n", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchdSystemDomain::isLabel(c.text), c.label) << c.text;
    }
}

}  // namespace
}  // namespace quellmark
