// What crosses the askpass socket: the first 22 bytes as a request header, the rest as its prompt
// and as a secret. A header announces at most 512 bytes; a prompt decodes to UTF-8 of at most
// 512 bytes' worth, which is itself when it was UTF-8 already; any text encodes to a request of
// 22 to 534 bytes whose header announces its payload and whose payload decodes to itself; a
// secret is held only when it has 1 to 1024 bytes without line feed or NUL, and holds exactly
// those bytes.

#include "QuellmarkCore/askpass/AskpassSecret.hpp"
#include "QuellmarkCore/askpass/HomebrewAskpassWire.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <algorithm>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(askpass_wire) {
    using Wire = HomebrewAskpassWire;
    withinLinearTime(data.size(), [&] {
        if (data.size() >= Wire::requestHeaderLength) {
            const auto length = Wire::requestPayloadLength(data.first(Wire::requestHeaderLength));
            check(!length || *length <= Wire::maximumPromptBytes, "a header announces too much");
        }
        const auto prompt = Wire::decodePrompt(data);
        check(unicode::isValidUtf8(prompt), "a decoded prompt is not UTF-8");
        const auto head = text(data.first(std::min(data.size(), Wire::maximumPromptBytes)));
        if (unicode::isValidUtf8(head)) {
            check(prompt == head, "a prompt that was UTF-8 decodes to another text");
        }

        const auto request = Wire::encodeRequest(text(data));
        check(request.size() >= Wire::requestHeaderLength &&
                  request.size() <= Wire::requestHeaderLength + Wire::maximumPromptBytes,
              "a request of the wrong size");
        const auto payload = std::span(request).subspan(Wire::requestHeaderLength);
        check(Wire::requestPayloadLength(std::span(request).first(Wire::requestHeaderLength)) ==
                  payload.size(),
              "a request's header does not announce its payload");
        const auto sent = std::string(payload.begin(), payload.end());
        check(Wire::decodePrompt(payload) == sent, "an encoded prompt decodes to another text");
        if (unicode::isValidUtf8(text(data)) && data.size() <= Wire::maximumPromptBytes) {
            check(sent == text(data), "a short UTF-8 prompt is not sent as it is");
        }

        const bool holdable = !data.empty() && data.size() <= Wire::maximumSecretBytes &&
                              std::ranges::find(data, std::uint8_t{'\n'}) == data.end() &&
                              std::ranges::find(data, std::uint8_t{0}) == data.end();
        const auto secret = AskpassSecret::make(data);
        check((secret != nullptr) == holdable, "a secret held or refused against its rules");
        if (secret) {
            secret->withBytes([&](AskpassSecret::Bytes held) {
                check(std::ranges::equal(held, data), "a secret holds other bytes");
            });
        }
        if (data.size() >= 2) {
            const auto length = Wire::secretLength(data.first(2));
            check(!length || (*length >= 1 && *length <= Wire::maximumSecretBytes),
                  "a secret length out of bounds");
        }
    });
}

}  // namespace quellmark::fuzz
