#pragma once
// A byte count as store records write it: a JSON number or a decimal text, read leniently. A value
// that cannot be a size (a negative number, a fraction, a word, another JSON type) is no size
// rather than an unreadable record.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace quellmark {

struct LenientByteCount {
    std::optional<std::int64_t> value;

    friend bool operator==(const LenientByteCount&, const LenientByteCount&) = default;
};

/// Never throws. A text: empty gives nothing, else an optional sign and ASCII digits within the
/// signed 64-bit range, not negative (zero counts). Otherwise an integer that is not negative;
/// anything else gives nothing.
void from_json(const nlohmann::json& j, LenientByteCount& count);

}  // namespace quellmark
