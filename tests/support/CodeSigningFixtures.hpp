#pragma once
// Real code signatures and App Store receipts for tests, made at test time with OpenSSL:
//   - a test CA chain (root, intermediate, leaf; EC P-256) whose certificates carry whichever
//     Apple marker extensions a test asks for, written as PEM so a reader can take the root as
//     its anchor;
//   - an executable (a Mach-O image from MachOBuilder) with an LC_CODE_SIGNATURE pointing at a
//     signature super-blob: a code directory (identifier, team, flags) and, unless ad hoc, a
//     detached CMS signature over that code directory by the leaf;
//   - a receipt: a CMS signed message whose embedded content is the given payload.
//
// Threads: plain builders; each object owns its keys and temporary folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.hpp"

namespace quellmark::testing {

inline constexpr const char* kDeveloperIdIntermediateMarker = "1.2.840.113635.100.6.2.6";
inline constexpr const char* kDeveloperIdLeafMarker = "1.2.840.113635.100.6.1.13";
inline constexpr const char* kDevelopmentLeafMarker = "1.2.840.113635.100.6.1.12";
inline constexpr const char* kTestFlightLeafMarker = "1.2.840.113635.100.6.1.25.1";

class SigningChain {
  public:
    /// A chain whose intermediate and leaf carry these extension OIDs.
    SigningChain(std::vector<std::string> intermediateMarkers, std::vector<std::string> leafMarkers,
                 std::string leafCommonName = "Test Leaf", std::string leafUnit = "TEAM123456");
    ~SigningChain();
    SigningChain(const SigningChain&) = delete;
    SigningChain& operator=(const SigningChain&) = delete;

    /// The root certificate as PEM, for a reader's anchors.
    const std::filesystem::path& rootFile() const noexcept { return rootFile_; }

    /// Detached CMS (DER) over `content`, by the leaf, carrying leaf and intermediate.
    std::string signDetached(const std::string& content) const;
    /// CMS (DER) with `content` embedded, by the leaf.
    std::string signEmbedding(const std::string& content) const;

  private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    TempDir dir_;
    std::filesystem::path rootFile_;
};

struct CodeSignatureSpec {
    std::string identifier = "com.example.app";
    std::optional<std::string> team;
    std::uint32_t flags = 0;
    const SigningChain* chain = nullptr;  // none: no CMS (an ad hoc style signature)
    bool corruptSignature = false;        // flip a byte of the code directory after signing

    CodeSignatureSpec& withIdentifier(std::string value) {
        identifier = std::move(value);
        return *this;
    }
    CodeSignatureSpec& withTeam(std::string value) {
        team = std::move(value);
        return *this;
    }
    CodeSignatureSpec& withFlags(std::uint32_t value) {
        flags = value;
        return *this;
    }
    CodeSignatureSpec& signedBy(const SigningChain& value) {
        chain = &value;
        return *this;
    }
    CodeSignatureSpec& corrupted() {
        corruptSignature = true;
        return *this;
    }
};

/// The signature super-blob for `spec`.
std::string codeSignatureBlob(const CodeSignatureSpec& spec);
/// A 64-bit arm64 Mach-O whose LC_CODE_SIGNATURE points at `blob` (or no such command when
/// `blob` is empty).
std::string signedExecutable(const std::string& blob);

/// DER helpers for receipt payloads.
std::string derLength(std::size_t length);
std::string der(std::uint8_t tag, const std::string& content);
std::string derInteger(std::int64_t value);
/// A receipt attribute SEQUENCE { INTEGER type, INTEGER 1, OCTET STRING value }.
std::string receiptAttribute(std::int64_t type, const std::string& value);

}  // namespace quellmark::testing
