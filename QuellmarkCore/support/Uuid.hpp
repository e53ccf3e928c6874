#pragma once
// A 128-bit universally unique identifier.
//
// The text form is upper-case 8-4-4-4-12 hexadecimal; parsing accepts either case. In JSON a
// Uuid is that text. A default-constructed Uuid is the nil identifier (all zeros).
// Thread contract: an immutable value; `random()` may be called from any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class Uuid {
  public:
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    /// A version 4 identifier from the operating system's cryptographic random source.
    static Uuid random();
    /// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either case; anything else -> nullopt.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend std::strong_ordering operator<=>(const Uuid&, const Uuid&) = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

/// JSON: the text form; decoding a value that is not a valid identifier throws JsonDecodeError.
void to_json(nlohmann::json& j, const Uuid& uuid);
void from_json(const nlohmann::json& j, Uuid& uuid);

}  // namespace quellmark

template <>
struct std::hash<quellmark::Uuid> {
    std::size_t operator()(const quellmark::Uuid& uuid) const noexcept;
};
