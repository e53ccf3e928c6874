// Builds the shipped IP-to-country table ("ip-country.bin") from Tor's geoip files (Debian's
// tor-geoipdb, converted from the IPFire Location database): the packed form that
// QuellmarkCore/connections/IPCountryTable.hpp reads, xz-compressed.
//
//   quellmark-ip-country-pack <geoip> <geoip6> <out.bin>
//
// IPv4 lines are "first,last,CC" with decimal addresses, IPv6 lines the same with address text;
// "??" and codes that name no current country place in none (`currentCountry`), as do the gaps
// between ranges. Neighbouring ranges of one country are merged. The table keeps IPv6 at /64
// granularity: a /64 takes the country of the range that holds its first address. The source month
// is the "Generated:" date of the files' header ("2026-06"). The build stops when the files' header
// no longer names the source that the program credits.
#include <arpa/inet.h>
#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kCreditedSourceLink = "https://location.ipfire.org/";

struct SourceRange {
    unsigned __int128 first;
    unsigned __int128 last;
    std::string code;
};

struct Input {
    std::vector<SourceRange> ranges;
    std::string month;
    bool namesCreditedSource = false;
};

bool isCountry(const std::string& code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// The data carries a few codes that name no current country: regions (AP, EU), countries that no
// longer exist (AN, CS, SU), the UN and territories without a code of their own (AB, OS). They
// place in no country; UK is the reserved alias of GB. Without them the codes fit in one byte.
std::string currentCountry(const std::string& code) {
    static const std::set<std::string> noCountry{"AB", "AN", "AP", "CS", "EU",
                                                 "OS", "SU", "UN", "ZZ"};
    if (code == "UK") {
        return "GB";
    }
    if (!isCountry(code) || noCountry.contains(code)) {
        return {};
    }
    return code;
}

std::optional<unsigned __int128> parseAddress(const std::string& text, bool six) {
    if (!six) {
        try {
            std::size_t used = 0;
            const auto value = std::stoull(text, &used);
            if (used != text.size() || value > 0xFFFFFFFFULL) {
                return std::nullopt;
            }
            return value;
        } catch (...) {
            return std::nullopt;
        }
    }
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) {
        return std::nullopt;
    }
    unsigned __int128 value = 0;
    for (auto byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

std::string monthOf(const std::string& generated) {
    // "Thu, 25 Jun 2026 04:33:59 GMT"
    static const std::map<std::string, std::string> months{
        {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"}, {"May", "05"}, {"Jun", "06"},
        {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
    std::istringstream in(generated);
    std::string weekday, day, month, year;
    in >> weekday >> day >> month >> year;
    const auto found = months.find(month);
    if (found == months.end() || year.size() != 4) {
        return {};
    }
    return year + "-" + found->second;
}

std::optional<Input> readGeoip(const char* path, bool six) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return std::nullopt;
    }
    Input input;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] == '#') {
            if (line.find(kCreditedSourceLink) != std::string::npos) {
                input.namesCreditedSource = true;
            }
            const std::string generated = "# Generated:";
            if (line.starts_with(generated) && input.month.empty()) {
                input.month = monthOf(line.substr(generated.size()));
            }
            continue;
        }
        const auto comma1 = line.find(',');
        const auto comma2 = line.find(',', comma1 + 1);
        if (comma1 == std::string::npos || comma2 == std::string::npos) {
            std::cerr << path << ": unreadable line: " << line << "\n";
            return std::nullopt;
        }
        const auto first = parseAddress(line.substr(0, comma1), six);
        const auto last = parseAddress(line.substr(comma1 + 1, comma2 - comma1 - 1), six);
        if (!first || !last || *last < *first) {
            std::cerr << path << ": unreadable line: " << line << "\n";
            return std::nullopt;
        }
        input.ranges.push_back({*first, *last, line.substr(comma2 + 1)});
    }
    return input;
}

struct Packed {
    std::vector<std::uint64_t> starts;
    std::vector<std::string> codes;  // "" for no country
};

// Ranges as (first unit, last unit) in the table's units, with gaps and merges applied.
Packed pack(std::vector<SourceRange> ranges, int unitShift, unsigned __int128 unitCount) {
    std::sort(ranges.begin(), ranges.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    Packed out;
    const auto add = [&](unsigned __int128 start, const std::string& code) {
        if (!out.starts.empty() && out.codes.back() == code) {
            return;
        }
        if (!out.starts.empty() && out.starts.back() == static_cast<std::uint64_t>(start)) {
            out.codes.back() = code;
            // A replaced range may now equal the one before it.
            if (out.starts.size() > 1 && out.codes[out.codes.size() - 2] == code) {
                out.starts.pop_back();
                out.codes.pop_back();
            }
            return;
        }
        out.starts.push_back(static_cast<std::uint64_t>(start));
        out.codes.push_back(code);
    };
    unsigned __int128 cursor = 0;  // first unit not yet covered
    for (const auto& range : ranges) {
        const unsigned __int128 mask = (static_cast<unsigned __int128>(1) << unitShift) - 1;
        // A unit belongs to the range that holds its first address.
        auto first = (range.first >> unitShift) + ((range.first & mask) != 0 ? 1 : 0);
        const auto last = range.last >> unitShift;
        first = std::max(first, cursor);
        if (first > last) {
            continue;
        }
        if (first > cursor) {
            add(cursor, "");
        }
        add(first, currentCountry(range.code));
        cursor = last + 1;
    }
    if (cursor < unitCount) {
        add(cursor, "");
    }
    if (out.starts.empty()) {
        out.starts.push_back(0);
        out.codes.emplace_back();
    }
    return out;
}

void putBigEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: quellmark-ip-country-pack <geoip> <geoip6> <out.bin>\n";
        return 2;
    }
    const auto four = readGeoip(argv[1], false);
    const auto six = readGeoip(argv[2], true);
    if (!four || !six) {
        return 1;
    }
    if (!four->namesCreditedSource || !six->namesCreditedSource) {
        std::cerr << "the geoip files no longer name " << kCreditedSourceLink
                  << ": update the credited source (IPCountryTable.hpp) first\n";
        return 1;
    }
    const auto v4 = pack(four->ranges, 0, static_cast<unsigned __int128>(1) << 32);
    const auto v6 = pack(six->ranges, 64, static_cast<unsigned __int128>(1) << 64);

    std::set<std::string> distinct;
    for (const auto* packed : {&v4, &v6}) {
        for (const auto& code : packed->codes) {
            if (!code.empty()) {
                distinct.insert(code);
            }
        }
    }
    std::vector<std::string> codes{"ZZ"};
    codes.insert(codes.end(), distinct.begin(), distinct.end());
    if (codes.size() > 256) {
        std::cerr << "more than 255 countries: " << codes.size() - 1 << "\n";
        return 1;
    }
    std::map<std::string, std::uint8_t> indexOf{{"", 0}};
    for (std::size_t i = 1; i < codes.size(); ++i) {
        indexOf[codes[i]] = static_cast<std::uint8_t>(i);
    }

    std::vector<std::uint8_t> bytes{'Q', 'M', 'I', 'P'};
    putBigEndian(bytes, 1, 4);
    putBigEndian(bytes, codes.size(), 4);
    putBigEndian(bytes, v4.starts.size(), 4);
    putBigEndian(bytes, v6.starts.size(), 4);
    std::array<std::uint8_t, 8> month{};
    std::copy_n(four->month.begin(), std::min<std::size_t>(8, four->month.size()), month.begin());
    bytes.insert(bytes.end(), month.begin(), month.end());
    for (const auto& code : codes) {
        bytes.insert(bytes.end(), code.begin(), code.end());
    }
    for (auto start : v4.starts) {
        putBigEndian(bytes, start, 4);
    }
    for (const auto& code : v4.codes) {
        bytes.push_back(indexOf.at(code));
    }
    for (auto start : v6.starts) {
        putBigEndian(bytes, start, 8);
    }
    for (const auto& code : v6.codes) {
        bytes.push_back(indexOf.at(code));
    }

    // A dictionary no larger than the table keeps the reader's decoder memory small.
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(bytes.size()),
                                                  LZMA_DICT_SIZE_MIN, 16U << 20);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<std::uint8_t> out(lzma_stream_buffer_bound(bytes.size()));
    std::size_t written = 0;
    if (lzma_stream_buffer_encode(const_cast<lzma_filter*>(filters), LZMA_CHECK_CRC64, nullptr,
                                  bytes.data(), bytes.size(), out.data(), &written,
                                  out.size()) != LZMA_OK) {
        std::cerr << "compression failed\n";
        return 1;
    }
    const std::string target = argv[3];
    const std::string temporary = target + ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()),
                   static_cast<std::streamsize>(written));
        if (!file) {
            std::cerr << "cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << "cannot write " << target << "\n";
        return 1;
    }
    std::cout << "ip-country.bin: " << codes.size() - 1 << " countries, " << v4.starts.size()
              << " IPv4 and " << v6.starts.size() << " IPv6 ranges, " << bytes.size()
              << " bytes packed, " << written << " compressed, source month " << four->month
              << "\n";
    return 0;
}
