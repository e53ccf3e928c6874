#pragma once
// Proofs about a downloaded or unpacked file's bytes: its SHA-256 digest, and whether an EdDSA
// (Ed25519) signature as an appcast writes it verifies over the file with a public key as an
// Info.plist writes it (both standard base64).
//
// Nothing here throws: a file that cannot be read, or is not a regular file (a pipe, a device),
// gives no digest and never verifies, and so does base64 that does not decode or a key or
// signature of the wrong length.
//
// Thread contract: free functions without state; any thread, in parallel.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::signed_file {

/// The SHA-256 of the file's bytes, read in pieces, as lower-case hexadecimal; nothing when the
/// file cannot be opened or read.
std::optional<std::string> sha256Hex(const std::filesystem::path& file);

/// True exactly when `signatureBase64` decodes to a 64-byte Ed25519 signature that verifies over
/// the file's bytes with the 32-byte public key `publicKeyBase64` decodes to. White space around
/// either text is ignored.
bool verifiesEdDSA(const std::filesystem::path& file, std::string_view signatureBase64,
                   std::string_view publicKeyBase64);

/// Standard base64 with padding (the last group may also come unpadded); nothing for any other
/// character, a misplaced "=" or a length no encoder writes.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

}  // namespace quellmark::signed_file
