#include "tests/support/Ed25519Signer.hpp"

#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"

#include <openssl/evp.h>

#include <random>

namespace quellmark::testing {

Ed25519KeyPair Ed25519KeyPair::make() {
    std::random_device random;
    Bytes seed(CuratedSigning::kKeyBytes);
    for (auto& byte : seed) {
        byte = static_cast<std::uint8_t>(random());
    }
    return fromSeed(std::move(seed));
}

Ed25519KeyPair Ed25519KeyPair::fromSeed(Bytes seed) {
    Ed25519KeyPair pair;
    pair.publicKey = CuratedSigning::publicKey(seed);
    pair.privateKey = std::move(seed);
    return pair;
}

Ed25519KeyPair::Bytes Ed25519KeyPair::sign(std::string_view data) const {
    return sign(Bytes(data.begin(), data.end()));
}

Ed25519KeyPair::Bytes Ed25519KeyPair::sign(const Bytes& data) const {
    return CuratedSigning::sign(data, privateKey);
}

std::string Ed25519KeyPair::signatureBase64(std::string_view data) const {
    const Bytes signature = sign(data);
    return base64(
        std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
}

std::string Ed25519KeyPair::publicKeyBase64() const {
    return base64(
        std::string_view(reinterpret_cast<const char*>(publicKey.data()), publicKey.size()));
}

std::string base64(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

}  // namespace quellmark::testing
