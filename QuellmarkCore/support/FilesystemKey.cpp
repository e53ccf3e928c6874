#include "QuellmarkCore/support/FilesystemKey.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <openssl/evp.h>
#include <unicode/uchar.h>

#include <array>
#include <vector>

namespace quellmark::FilesystemKey {
namespace {

constexpr std::size_t kReadableScalars = 48;
constexpr std::size_t kDigestBytes = 8;

bool kept(char32_t c) {
    if (c == U'-' || c == U'_' || c == U'.') {
        return true;
    }
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool trimmed(char32_t c) { return c == U'.' || c == U'-'; }

}  // namespace

std::string component(std::string_view identifier) {
    std::vector<char32_t> readable;
    for (const char32_t c : unicode::codePoints(identifier)) {
        if (readable.size() == kReadableScalars) {
            break;
        }
        readable.push_back(kept(c) ? c : U'-');
    }
    std::size_t first = 0;
    std::size_t last = readable.size();
    while (first < last && trimmed(readable[first])) {
        ++first;
    }
    while (last > first && trimmed(readable[last - 1])) {
        --last;
    }
    std::string key = first == last
                          ? std::string("app")
                          : unicode::fromCodePoints(
                                std::span<const char32_t>(readable.data() + first, last - first));

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(identifier.data(), identifier.size(), digest.data(), &length, EVP_sha256(),
               nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    key.push_back('-');
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        key.push_back(kHex[digest[i] >> 4]);
        key.push_back(kHex[digest[i] & 0x0F]);
    }
    return key;
}

}  // namespace quellmark::FilesystemKey
