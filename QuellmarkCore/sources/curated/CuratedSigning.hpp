#pragma once
// Detached Ed25519 signatures of the maker's JSON documents.
//
// Format: pure Ed25519 (no pre-hash, no context) over the document's bytes exactly as served;
// the signature file holds exactly the 64 raw signature bytes and lies beside the document with
// ".sig" appended to its name. Keys are raw: a 32-byte private seed, a 32-byte public key (as
// text, 44 characters of padded standard base64). Anything of another length never verifies.
//
// Thread contract: stateless functions; any thread at once.

#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quellmark {

/// A public key that is not a raw Ed25519 public key (32 bytes). Thrown by the signed-document
/// loader unchanged, so callers can tell a misconfigured key from a bad signature.
class Ed25519KeyError : public QuellmarkError {
  public:
    explicit Ed25519KeyError(std::string cause);
};

enum class CuratedSigningFailureKind { unreadableFile, unreadableKey };

class CuratedSigningFailure : public KindedError<CuratedSigningFailureKind> {
  public:
    /// "could not read <path>"
    static CuratedSigningFailure unreadableFile(const std::filesystem::path& path,
                                                std::string cause = {});
    /// "the signing key is not a 32 byte Ed25519 private key"
    static CuratedSigningFailure unreadableKey();

  private:
    using KindedError::KindedError;
};

class CuratedSigning {
  public:
    using Bytes = std::vector<std::uint8_t>;
    using ByteView = std::span<const std::uint8_t>;

    CuratedSigning() = delete;

    static constexpr std::size_t kSignatureBytes = 64;
    static constexpr std::size_t kKeyBytes = 32;

    /// True for a valid signature of `data` under `publicKey`; false otherwise, also when the key
    /// is not a raw public key (nothing is thrown).
    static bool verify(ByteView data, ByteView signature, ByteView publicKey);
    /// The 64-byte signature. Throws `unreadableKey` for a private key that is not 32 bytes.
    static Bytes sign(ByteView data, ByteView privateKey);
    /// The 32-byte public key of a private key; throws `unreadableKey` as `sign` does.
    static Bytes publicKey(ByteView privateKey);
    /// The same key as padded standard base64 without line breaks (44 characters).
    static std::string publicKeyBase64(ByteView privateKey);
    /// The address with ".sig" appended to its last path segment ("catalog.json.sig").
    static Url signatureURL(const Url& documentURL);
    /// Signs the file and writes the signature atomically beside it as "<name>.sig", replacing
    /// an earlier one. Throws `unreadableFile` when the file cannot be read, `unreadableKey`, and
    /// the write's own `FileError` unchanged. Returns the 64 signature bytes.
    static Bytes signFile(const std::filesystem::path& file, ByteView privateKey);

    /// Throws `Ed25519KeyError` when `publicKey` is not a raw public key; otherwise whether the
    /// signature verifies. What the signed-document loader uses.
    static bool verifyWithKeyCheck(ByteView data, ByteView signature, ByteView publicKey);
};

}  // namespace quellmark
