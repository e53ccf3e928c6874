// The entity tag stored beside a cached answer, which anything that can write the cache folder
// may change, as it is sent back in "If-None-Match": one header value that a server reads back
// as exactly that field, never a second header.

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPHeadLine.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(stored_validator) {
    withinLinearTime(data.size(), [&] {
        const auto tag = CachingHTTPClient::revalidationTag(text(data));
        if (!tag) {
            return;
        }
        check(
            !tag->empty() && tag->find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
            "a tag to send holds a line break or a NUL");
        const auto line = HTTPHeadLine::read("If-None-Match: " + *tag + "\r\n");
        check(line.kind == HTTPHeadLine::Kind::field && line.name == "If-None-Match" &&
                  line.value == *tag,
              "a sent tag reads back as another field: " + *tag);
        check(CachingHTTPClient::revalidationTag(*tag) == tag, "a sent tag is not sent as itself");
    });
}

}  // namespace quellmark::fuzz
