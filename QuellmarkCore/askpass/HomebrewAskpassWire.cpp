#include "QuellmarkCore/askpass/HomebrewAskpassWire.hpp"

#include "QuellmarkCore/askpass/HomebrewAskpassIdentity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace quellmark {

namespace {

constexpr std::string_view kRequestMagic = "QUELLMARK-ASKPASS-1\n";
static_assert(kRequestMagic.size() + 2 == HomebrewAskpassWire::requestHeaderLength);

constexpr char32_t kReplacement = 0xFFFD;

// One scalar of UTF-8 at `at` and the bytes it takes; an ill-formed sequence gives U+FFFD over
// its longest well-formed start (at least one byte), as decoders commonly replace.
std::pair<char32_t, std::size_t> askpassScalar(std::span<const std::uint8_t> bytes,
                                               std::size_t at) {
    const std::uint8_t lead = bytes[at];
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {kReplacement, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            return {kReplacement, i};
        }
        const std::uint8_t next = bytes[at + i];
        const std::uint8_t from = i == 1 ? low : 0x80;
        const std::uint8_t to = i == 1 ? high : 0xBF;
        if (next < from || next > to) {
            return {kReplacement, i};
        }
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

void appendScalar(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::span<const std::uint8_t> askpassBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

const std::string& HomebrewAskpassWire::directoryName() {
    static const std::string name = std::string(HomebrewAskpassIdentity::appBundleID) + ".askpass";
    return name;
}

std::optional<std::string> HomebrewAskpassWire::userTemporaryDirectory() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    return userTemporaryDirectory(value != nullptr ? std::optional<std::string_view>(value)
                                                   : std::nullopt);
}

std::optional<std::string> HomebrewAskpassWire::userTemporaryDirectory(
    std::optional<std::string_view> value) {
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    std::string folder(*value);
    if (!isPrivateDirectory(folder)) {
        return std::nullopt;
    }
    return folder;
}

bool HomebrewAskpassWire::isPrivateDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

std::optional<std::string> HomebrewAskpassWire::socketDirectory(
    std::string_view temporaryDirectory) {
    if (!temporaryDirectory.starts_with('/')) {
        return std::nullopt;
    }
    for (std::size_t start = 0; start <= temporaryDirectory.size();) {
        auto end = temporaryDirectory.find('/', start);
        if (end == std::string_view::npos) {
            end = temporaryDirectory.size();
        }
        const auto piece = temporaryDirectory.substr(start, end - start);
        if (piece == "." || piece == "..") {
            return std::nullopt;
        }
        start = end + 1;
    }
    while (temporaryDirectory.size() > 1 && temporaryDirectory.ends_with('/')) {
        temporaryDirectory.remove_suffix(1);
    }
    // The root alone keeps its one slash.
    std::string directory(temporaryDirectory);
    if (!directory.ends_with('/')) {
        directory += '/';
    }
    directory += directoryName();
    if (directory.size() + 1 + socketName.size() > maximumSocketPathBytes) {
        return std::nullopt;
    }
    return directory;
}

std::optional<std::string> HomebrewAskpassWire::socketPath(std::string_view temporaryDirectory) {
    auto directory = socketDirectory(temporaryDirectory);
    if (!directory) {
        return std::nullopt;
    }
    return *directory + "/" + std::string(socketName);
}

std::vector<std::uint8_t> HomebrewAskpassWire::encodeRequest(std::string_view prompt) {
    std::string payload;
    const auto bytes = askpassBytes(prompt);
    for (std::size_t at = 0; at < bytes.size();) {
        const auto [scalar, taken] = askpassScalar(bytes, at);
        at += taken;
        std::string encoded;
        appendScalar(encoded, scalar);
        if (payload.size() + encoded.size() > maximumPromptBytes) {
            break;
        }
        payload += encoded;
    }
    std::vector<std::uint8_t> request(kRequestMagic.begin(), kRequestMagic.end());
    request.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    request.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    request.insert(request.end(), payload.begin(), payload.end());
    return request;
}

std::optional<std::size_t> HomebrewAskpassWire::requestPayloadLength(
    std::span<const std::uint8_t> header) {
    if (header.size() != requestHeaderLength ||
        !std::equal(kRequestMagic.begin(), kRequestMagic.end(), header.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        return std::nullopt;
    }
    const std::size_t length = (std::size_t{header[20]} << 8) | header[21];
    if (length > maximumPromptBytes) {
        return std::nullopt;
    }
    return length;
}

std::string HomebrewAskpassWire::decodePrompt(std::span<const std::uint8_t> payload) {
    const auto bytes = payload.first(std::min(payload.size(), maximumPromptBytes));
    std::string prompt;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto [scalar, taken] = askpassScalar(bytes, at);
        appendScalar(prompt, scalar);
        at += taken;
    }
    return prompt;
}

std::vector<std::uint8_t> HomebrewAskpassWire::secretReplyHeader(std::size_t length) {
    return {0x01, static_cast<std::uint8_t>((length >> 8) & 0xFF),
            static_cast<std::uint8_t>(length & 0xFF)};
}

std::optional<HomebrewAskpassWire::ReplyStatus> HomebrewAskpassWire::replyStatus(
    std::uint8_t status) {
    switch (status) {
        case 0x00:
            return ReplyStatus::deny;
        case 0x01:
            return ReplyStatus::secret;
        default:
            return std::nullopt;
    }
}

std::optional<std::size_t> HomebrewAskpassWire::secretLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 2) {
        return std::nullopt;
    }
    const std::size_t length = (std::size_t{bytes[0]} << 8) | bytes[1];
    if (length < 1 || length > maximumSecretBytes) {
        return std::nullopt;
    }
    return length;
}

}  // namespace quellmark
