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
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::signed_file {

/// The SHA-256 of the file's bytes, read in pieces, as lower-case hexadecimal; nothing when the
/// file cannot be opened or read.
std::optional<std::string> sha256Hex(const std::filesystem::path& file);

/// True exactly when `signatureBase64` and `publicKeyBase64` decode (`decodeEd25519Signature`,
/// `decodeEd25519PublicKey`) and the signature verifies over the file's bytes with the key.
bool verifiesEdDSA(const std::filesystem::path& file, std::string_view signatureBase64,
                   std::string_view publicKeyBase64);

/// The digests a file is proved by.
enum class FileDigest { sha256, sha512 };

/// The digest of the file's bytes, read 1 MiB at a time so memory stays flat for any size.
/// Throws `std::filesystem::filesystem_error` when the file cannot be opened or read, or is not a
/// regular file, so a caller can tell a vanished file from a mismatch.
std::vector<std::uint8_t> digestBytes(const std::filesystem::path& file, FileDigest kind);

/// `digestBytes` as lower-case hexadecimal; throws as it does.
std::string digestHex(const std::filesystem::path& file, FileDigest kind);

/// True exactly when `signature` is 64 bytes, `publicKey` 32 bytes of a valid Ed25519 key, and the
/// signature verifies over the file's bytes (mapped, never read whole). Throws
/// `std::filesystem::filesystem_error` when the file cannot be opened, mapped or is not a regular
/// file.
bool verifiesEd25519(const std::filesystem::path& file, std::span<const std::uint8_t> signature,
                     std::span<const std::uint8_t> publicKey);

/// Standard base64 with padding (the last group may also come unpadded); nothing for any other
/// character, a misplaced "=" or a length no encoder writes.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

/// The one decoder of an Ed25519 public key written as text, used by every check: the 32 bytes
/// from exactly the 44 characters of padded standard base64 an encoder writes for them. Nothing
/// for any other text: white space anywhere (a trailing line break too), a missing or extra "=",
/// another length, set bits an encoder leaves zero.
std::optional<std::vector<std::uint8_t>> decodeEd25519PublicKey(std::string_view text);
/// The same for an Ed25519 signature: 64 bytes from exactly 88 characters.
std::optional<std::vector<std::uint8_t>> decodeEd25519Signature(std::string_view text);

}  // namespace quellmark::signed_file
