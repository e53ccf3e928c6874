// Remembering values by the digest of the bytes they came from.

#include <gtest/gtest.h>

#include <string>

#include "QuellmarkCore/support/ContentMemo.hpp"

namespace quellmark {
namespace {

std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ContentMemo, ComputesOncePerContentTellsSplitsApartAndEmptiesAtItsLimit) {
    ContentMemo<int> memo(3);
    int computed = 0;
    const auto count = [&computed] { return ++computed; };
    const std::string a = "ab", b = "c", c = "a", d = "bc";

    EXPECT_EQ(memo.value({bytes(a), bytes(b)}, count), 1);
    EXPECT_EQ(memo.value({bytes(a), bytes(b)}, count), 1);
    // The same bytes split differently, or in one part, are other content.
    EXPECT_EQ(memo.value({bytes(c), bytes(d)}, count), 2);
    EXPECT_EQ(memo.value({bytes(a + b)}, count), 3);
    EXPECT_EQ(memo.count(), 3u);
    // A copy of known bytes elsewhere in memory is the same content.
    const std::string copy = a;
    EXPECT_EQ(memo.value({bytes(copy), bytes(b)}, count), 1);

    // The fourth content empties the memo before it is stored.
    EXPECT_EQ(memo.value({bytes("")}, count), 4);
    EXPECT_EQ(memo.count(), 1u);
    EXPECT_EQ(memo.value({bytes(a), bytes(b)}, count), 5);
}

}  // namespace
}  // namespace quellmark
