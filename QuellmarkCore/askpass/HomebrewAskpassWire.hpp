#pragma once
// What the application's askpass broker and the askpass program agree on: where the socket lives,
// the bytes of the one request and the one reply, and their limits. Compiled into both programs
// from this source (no Qt, curl or ICU).
//
// Request: "QUELLMARK-ASKPASS-1" and a line feed (20 bytes), the prompt's length (2 bytes,
// big-endian, at most 512) and the prompt in UTF-8. Reply: 0x00 (refused), or 0x01, the secret's
// length (2 bytes, big-endian, 1 to 1024) and the secret's bytes.
//
// The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR, which must be the user's own
// and private, 0700; never a shared temporary folder), in a folder named after the askpass
// program's bundle identifier: "<runtime>/<app id>.askpass/broker", at most 103 bytes.
//
// Thread contract: pure functions but `userTemporaryDirectory`, which reads the environment and
// the file system; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct HomebrewAskpassWire {
    HomebrewAskpassWire() = delete;

    static constexpr std::size_t requestHeaderLength = 22;
    static constexpr std::size_t maximumPromptBytes = 512;
    static constexpr std::size_t maximumSecretBytes = 1024;
    /// The askpass program's time limit for the whole exchange, in seconds.
    static constexpr double timeout = 240;
    /// The askpass program's bundle identifier: the application's and ".askpass".
    static const std::string& directoryName();
    static constexpr std::string_view socketName = "broker";
    static constexpr std::uint8_t denyReply = 0x00;
    /// The longest socket path a Unix-domain address holds (104 bytes with its NUL).
    static constexpr std::size_t maximumSocketPathBytes = 103;

    enum class ReplyStatus { deny, secret };

    /// The user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder (not a
    /// link) owned by this user and closed to everyone else (0700); else nothing.
    static std::optional<std::string> userTemporaryDirectory();
    /// The same for a given value of the variable (nothing: unset).
    static std::optional<std::string> userTemporaryDirectory(std::optional<std::string_view> value);
    /// Whether `path` is a folder (not a link) owned by this user with mode 0700.
    static bool isPrivateDirectory(const std::string& path);

    /// The folder holding the socket; nothing for a relative folder, one with a "." or ".."
    /// component, or when the socket path would pass 103 bytes.
    static std::optional<std::string> socketDirectory(std::string_view temporaryDirectory);
    static std::optional<std::string> socketPath(std::string_view temporaryDirectory);

    /// The whole request; a prompt past 512 bytes is cut before the character that would pass
    /// them, and bytes that are not UTF-8 travel as U+FFFD.
    static std::vector<std::uint8_t> encodeRequest(std::string_view prompt);
    /// The prompt length a 22-byte header announces; nothing for any other header.
    static std::optional<std::size_t> requestPayloadLength(std::span<const std::uint8_t> header);
    /// The prompt of a payload (its first 512 bytes), ill-formed UTF-8 replaced by U+FFFD.
    static std::string decodePrompt(std::span<const std::uint8_t> payload);
    /// The three header bytes of a secret reply of `length` bytes (0 to 65535).
    static std::vector<std::uint8_t> secretReplyHeader(std::size_t length);
    static std::optional<ReplyStatus> replyStatus(std::uint8_t status);
    /// The secret length of the two bytes after status 0x01; nothing outside 1 to 1024.
    static std::optional<std::size_t> secretLength(std::span<const std::uint8_t> bytes);
};

}  // namespace quellmark
