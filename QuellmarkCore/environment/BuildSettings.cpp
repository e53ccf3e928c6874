#include "QuellmarkCore/environment/BuildSettings.hpp"

#include "QuellmarkCore/security/SignedFile.hpp"

#ifndef QUELLMARK_EARLIER_DEFAULTS_DOMAIN
#define QUELLMARK_EARLIER_DEFAULTS_DOMAIN ""
#endif
#ifndef QUELLMARK_MAKER_SERVICE_BASE
#define QUELLMARK_MAKER_SERVICE_BASE ""
#endif
#ifndef QUELLMARK_MAKER_PUBLIC_KEY
#define QUELLMARK_MAKER_PUBLIC_KEY ""
#endif

namespace quellmark::BuildSettings {

std::string_view earlierProductDefaultsDomain() {
    return QUELLMARK_EARLIER_DEFAULTS_DOMAIN;
}

std::optional<std::vector<std::uint8_t>> makerPublicKey() {
    return makerPublicKey(QUELLMARK_MAKER_PUBLIC_KEY);
}

std::optional<std::vector<std::uint8_t>> makerPublicKey(std::string_view base64) {
    if (base64.empty()) {
        return std::nullopt;
    }
    return signed_file::decodeEd25519PublicKey(base64);
}

std::optional<Url> makerServiceBase() {
    return makerServiceBase(QUELLMARK_MAKER_SERVICE_BASE);
}

std::optional<Url> makerServiceBase(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || url->scheme() != "https" || url->host().empty()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace quellmark::BuildSettings
