#include "QuellmarkCore/support/ContentMemo.hpp"

#include <openssl/evp.h>

#include <memory>

namespace quellmark {

std::optional<ContentDigest> contentDigest(
    std::initializer_list<std::span<const std::uint8_t>> parts) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    for (const auto part : parts) {
        std::uint8_t length[8];
        std::uint64_t size = part.size();
        for (int i = 7; i >= 0; --i) {
            length[i] = static_cast<std::uint8_t>(size & 0xFF);
            size >>= 8;
        }
        ok = ok && EVP_DigestUpdate(context.get(), length, sizeof length) == 1 &&
             EVP_DigestUpdate(context.get(), part.data(), part.size()) == 1;
    }
    ContentDigest digest{};
    unsigned int written = 0;
    ok = ok && EVP_DigestFinal_ex(context.get(), digest.data(), &written) == 1 &&
         written == digest.size();
    if (!ok) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace quellmark
