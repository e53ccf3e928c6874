#include "QuellmarkCore/connections/IPAddressBits.hpp"

#include <arpa/inet.h>

#include <array>
#include <string>

namespace quellmark {

namespace {

constexpr std::uint64_t kNat64Prefix = 0x0064FF9B00000000ULL;

struct IPv4Block {
    std::uint32_t base;
    int prefixLength;
};

// Blocks that no country holds: this network, private, shared address space, loopback,
// link-local, protocol assignments, documentation, benchmarking, and multicast with the reserved
// block and broadcast above it.
constexpr std::array<IPv4Block, 13> kNonPublicIPv4Blocks = {{
    {0x00000000, 8},   // 0.0.0.0/8
    {0x0A000000, 8},   // 10.0.0.0/8
    {0x64400000, 10},  // 100.64.0.0/10
    {0x7F000000, 8},   // 127.0.0.0/8
    {0xA9FE0000, 16},  // 169.254.0.0/16
    {0xAC100000, 12},  // 172.16.0.0/12
    {0xC0000000, 24},  // 192.0.0.0/24
    {0xC0000200, 24},  // 192.0.2.0/24
    {0xC0A80000, 16},  // 192.168.0.0/16
    {0xC6120000, 15},  // 198.18.0.0/15
    {0xC6336400, 24},  // 198.51.100.0/24
    {0xCB007100, 24},  // 203.0.113.0/24
    {0xE0000000, 3},   // 224.0.0.0/3
}};

bool isPublicIPv4(std::uint32_t address) {
    for (const auto& block : kNonPublicIPv4Blocks) {
        const std::uint32_t mask = ~std::uint32_t{0} << (32 - block.prefixLength);
        if ((address & mask) == block.base) {
            return false;
        }
    }
    return true;
}

// 2000::/3 less Teredo (2001::/32), documentation (2001:db8::/32) and 6to4 (2002::/16).
bool isGlobalIPv6High(std::uint64_t high) {
    const auto upper32 = static_cast<std::uint32_t>(high >> 32);
    const auto upper16 = static_cast<std::uint16_t>(high >> 48);
    return (high >> 61) == 0b001 && upper32 != 0x20010000 && upper32 != 0x20010DB8 &&
           upper16 != 0x2002;
}

std::uint64_t bigEndian64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

std::optional<IPAddressBits> IPAddressBits::parse(std::string_view text) {
    const auto zone = text.find('%');
    const std::string part(text.substr(0, zone));
    if (part.find(':') != std::string::npos) {
        unsigned char bytes[16];
        if (inet_pton(AF_INET6, part.c_str(), bytes) != 1) {
            return std::nullopt;
        }
        return v6(bigEndian64(bytes), bigEndian64(bytes + 8));
    }
    unsigned char bytes[4];
    if (inet_pton(AF_INET, part.c_str(), bytes) != 1) {
        return std::nullopt;
    }
    return v4((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]});
}

bool IPAddressBits::isPublic() const {
    if (const auto* four = std::get_if<V4>(&bits)) {
        return isPublicIPv4(four->value);
    }
    const auto& six = std::get<V6>(bits);
    const auto lowUpper = static_cast<std::uint32_t>(six.low >> 32);
    const auto lowLower = static_cast<std::uint32_t>(six.low);
    if (lowUpper != 0 && lowUpper != 0xFFFF) {
        return isGlobalIPv6High(six.high);
    }
    if (six.high == kNat64Prefix) {
        return lowUpper == 0 && isPublicIPv4(lowLower);
    }
    if (six.high != 0) {
        return isGlobalIPv6High(six.high);
    }
    return lowUpper == 0xFFFF && isPublicIPv4(lowLower);
}

}  // namespace quellmark
