#pragma once
// An Ed25519 key pair made for a test, and the signatures the program checks: detached raw
// signatures of signed documents ("<name>.sig", 64 bytes), and the EdDSA proof of a download as a
// feed publishes it (the signature in padded standard base64, with the application's public key,
// "SUPublicEDKey", in the same form).
//
//   const auto keys = Ed25519KeyPair::make();
//   BundleBuilder("Editor").set("SUPublicEDKey", keys.publicKeyBase64());
//   const std::string proof = keys.signatureBase64(archiveBytes);   // sparkle:edSignature
//
// Signing goes through the program's one Ed25519 implementation (CuratedSigning), which its own
// tests check against the published test vectors.
//
// Threads: an immutable value; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::testing {

struct Ed25519KeyPair {
    using Bytes = std::vector<std::uint8_t>;

    Bytes privateKey;  // the 32-byte seed
    Bytes publicKey;   // 32 bytes

    /// A fresh random key pair.
    static Ed25519KeyPair make();
    /// The key pair of a given 32-byte seed.
    static Ed25519KeyPair fromSeed(Bytes seed);

    /// The 64-byte signature of `data`.
    Bytes sign(std::string_view data) const;
    Bytes sign(const Bytes& data) const;
    /// The signature as padded standard base64 (88 characters).
    std::string signatureBase64(std::string_view data) const;
    /// The public key as padded standard base64 (44 characters).
    std::string publicKeyBase64() const;
};

/// Padded standard base64 of any bytes, without line breaks.
std::string base64(std::string_view bytes);

}  // namespace quellmark::testing
