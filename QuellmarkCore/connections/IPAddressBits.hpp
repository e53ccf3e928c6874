#pragma once
// An IP address as bits, read from its text: used to place servers in countries and to tell a host
// name that is an address literal.
// Thread contract: a value; any thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace quellmark {

struct IPAddressBits {
    /// a.b.c.d as a·2^24 + b·2^16 + c·2^8 + d.
    struct V4 {
        std::uint32_t value = 0;
        friend bool operator==(const V4&, const V4&) = default;
    };
    /// The first and the last eight bytes of the address, each read big-endian.
    struct V6 {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        friend bool operator==(const V6&, const V6&) = default;
    };

    std::variant<V4, V6> bits;

    static IPAddressBits v4(std::uint32_t value) { return {V4{value}}; }
    static IPAddressBits v6(std::uint64_t high, std::uint64_t low) { return {V6{high, low}}; }

    /// Address text: cut at the first "%" (an IPv6 zone goes), then IPv6 text when it holds ":",
    /// else dotted-quad IPv4 text, both as inet_pton reads them. No spaces are trimmed. None when
    /// the text is no address.
    static std::optional<IPAddressBits> parse(std::string_view text);

    /// Whether the address can stand in a country: not private, shared, loopback, link-local,
    /// documentation, benchmarking, multicast or reserved; for IPv6 a global unicast address
    /// outside Teredo, documentation and 6to4, or an IPv4-mapped or NAT64 form of a public IPv4
    /// address.
    bool isPublic() const;

    friend bool operator==(const IPAddressBits&, const IPAddressBits&) = default;
};

}  // namespace quellmark
