#pragma once
// The packed IP-to-country table that ships with the program ("ip-country.bin": the packed form
// below, xz-compressed). All integers big-endian:
//
//   0   "QMIP"            4   version (1)       8   C codes (1-256)
//   12  N4 IPv4 ranges    16  N6 IPv6 ranges    20  source month, 8 bytes, NUL-padded ASCII
//   28  C two-letter codes (index 0 is the no-country "ZZ")
//   then N4 32-bit IPv4 starts, N4 index bytes, N6 64-bit IPv6 /64 starts, N6 index bytes.
//
// A range runs from its start to the next one's; starts ascend and the first is 0. Lookups read
// straight from the bytes (one binary search), so no per-range records are built.
//
// Where the data comes from is `kIPCountrySource` (the Connections page credits it).
// Thread contract: a value; const members from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/connections/IPAddressBits.hpp"

namespace quellmark {

/// The data the shipped table is built from, for the credit shown with the connections.
struct IPCountrySource {
    std::string_view name;
    std::string_view link;
    std::string_view licence;
    std::string_view carrier;
};
/// The IPFire Location database as Tor's geoip files carry it (Debian's tor-geoipdb), which the
/// build converts.
inline constexpr IPCountrySource kIPCountrySource{
    .name = "IPFire Location database",
    .link = "https://location.ipfire.org/",
    .licence = "CC BY-SA 4.0",
    .carrier = "Tor's geoip files (Debian package tor-geoipdb)",
};

struct IPCountryTable {
    std::vector<std::uint8_t> packed;
    std::vector<std::string> codes;
    std::size_t ipv4RangeCount = 0;
    std::size_t ipv6RangeCount = 0;
    std::string sourceMonth;
    std::size_t v4Starts = 0;
    std::size_t v4Indexes = 0;
    std::size_t v6Starts = 0;
    std::size_t v6Indexes = 0;

    /// The parsed table; none when the bytes are too short, the magic or version is wrong, a
    /// count is out of range, the length is not exactly the one the counts give, or a code or the
    /// month holds a byte that is not ASCII. Order and index values are not checked.
    static std::optional<IPCountryTable> fromPacked(std::vector<std::uint8_t> packed);

    /// Where the shipped resource lies; none when it is not there.
    static std::optional<std::filesystem::path> bundledURL();
    /// The shipped table; none when it is missing, unreadable, not xz, or does not parse.
    static std::optional<IPCountryTable> loadBundled();
    /// The same from a given file.
    static std::optional<IPCountryTable> load(const std::filesystem::path& compressed);
    /// xz-compressed bytes decompressed with a bounded decoder; none when they are not one whole
    /// xz stream or would need too much memory or output.
    static std::optional<std::vector<std::uint8_t>> decompress(
        std::span<const std::uint8_t> compressed);

    /// The country of an address text; none when it is no address, not public or not placed.
    std::optional<std::string> countryCode(std::string_view address) const;
    /// The country of a public address; never the no-country code.
    std::optional<std::string> countryCode(const IPAddressBits& address) const;

    /// The codes less the no-country code, in table order.
    std::vector<std::string> countryCodes() const;

    /// The table's faults, one line each, in a fixed order; empty when it is sound.
    std::vector<std::string> integrityProblems() const;
};

}  // namespace quellmark
