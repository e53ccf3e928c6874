#include "QuellmarkCore/platform/CmsContent.hpp"

#include <openssl/cms.h>
#include <openssl/err.h>

#include <climits>

namespace quellmark::cms {

std::optional<std::vector<std::uint8_t>> embeddedContent(std::span<const std::uint8_t> message) {
    if (message.empty() || message.size() > static_cast<std::size_t>(LONG_MAX)) {
        return std::nullopt;
    }
    const unsigned char* cursor = message.data();
    CMS_ContentInfo* info =
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(message.size()));
    ERR_clear_error();
    if (info == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> result;
    ASN1_OCTET_STRING** content = CMS_get0_content(info);
    if (content != nullptr && *content != nullptr) {
        const unsigned char* data = ASN1_STRING_get0_data(*content);
        const int length = ASN1_STRING_length(*content);
        if (length >= 0) {
            result.emplace(data, data + length);
        }
    }
    CMS_ContentInfo_free(info);
    return result;
}

}  // namespace quellmark::cms
