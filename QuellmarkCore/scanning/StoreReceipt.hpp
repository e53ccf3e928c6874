#pragma once
// What the bundle reader asks of a bundle's App Store receipt and code signature: the store
// release the receipt names, whether the code is signed for direct distribution or by TestFlight,
// and which signing identity it carries. The identity is remembered per bundle path (see
// SignatureMemo) because a scan asks it for every bundle.
//
// Signatures are read from the executable by StaticCodeSignatureReader. Requirements that need
// Apple's anchor are met only when the reader holds that anchor; otherwise they are unknown and
// every check here answers false: an unreadable or unjudgeable signature never counts as signed.
//
// Thread contract: static functions; any thread. `identityVerdicts()` is the one shared memo.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "QuellmarkCore/platform/StaticCodeSignature.hpp"
#include "QuellmarkCore/scanning/SignatureMemo.hpp"

namespace quellmark {

class StoreReceipt {
  public:
    StoreReceipt() = delete;

    /// The signing identity of a bundle's code.
    struct SigningIdentity {
        enum class Kind {
            development,  // signed with a development certificate
            none,         // unsigned or ad hoc signed
            other,        // any other signature, or one that cannot be read
        };
        Kind kind = Kind::other;
        std::optional<std::string> team;  // for `development`, when the signature names one

        static SigningIdentity development(std::optional<std::string> team) {
            return {Kind::development, std::move(team)};
        }
        static SigningIdentity none() { return {Kind::none, std::nullopt}; }
        static SigningIdentity other() { return {Kind::other, std::nullopt}; }
        friend bool operator==(const SigningIdentity&, const SigningIdentity&) = default;
    };
    using IdentityMemo = SignatureMemo<SigningIdentity>;

    /// A bounds-checked walk over DER elements, offsets counted from the start of the bytes.
    class DER {
      public:
        DER() = delete;
        struct Element {
            std::uint8_t tag = 0;
            std::size_t start = 0;  // first content byte
            std::size_t end = 0;    // one past the last content byte
            friend bool operator==(const Element&, const Element&) = default;
        };
        /// The element at `offset`, within `limit` (the smaller of it and the byte count).
        /// Definite lengths of one to four length bytes only; anything leaving the limit fails.
        static std::optional<Element> element(std::span<const std::uint8_t> bytes,
                                              std::int64_t offset,
                                              std::optional<std::int64_t> limit = std::nullopt);
        /// A non-negative INTEGER content of at most 63 bits (leading zero bytes allowed).
        static std::optional<std::int64_t> integer(std::span<const std::uint8_t> bytes,
                                                   const Element& element);
    };

    static constexpr std::uintmax_t kMaxReceiptBytes = 1024 * 1024;
    static constexpr std::int64_t kReleaseAttribute = 16;

    /// Contents/_MASReceipt/receipt of 1 to 1,048,576 bytes, else absent.
    static std::optional<std::int64_t> releaseID(const std::filesystem::path& bundle);
    /// The receipt's CMS content (its signature not evaluated) handed to `releaseIDInPayload`;
    /// the answer is remembered by the receipt's bytes (see ContentMemo, 4,096 receipts).
    static std::optional<std::int64_t> releaseIDInReceipt(std::span<const std::uint8_t> receipt);
    /// Attribute 16 of the receipt payload's SET, when it is a positive INTEGER.
    static std::optional<std::int64_t> releaseIDInPayload(std::span<const std::uint8_t> payload);

    static constexpr std::string_view kDirectDistributionRequirement =
        "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
        "certificate leaf[field.1.2.840.113635.100.6.1.13] exists";
    static constexpr std::string_view kTestFlightRequirement =
        "anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.25.1]";

    static bool isSignedForDirectDistribution(
        const std::filesystem::path& bundle,
        const StaticCodeSignatureReader& reader = StaticCodeSignatureReader::shared());
    static bool isSignedByTestFlight(
        const std::filesystem::path& bundle,
        const StaticCodeSignatureReader& reader = StaticCodeSignatureReader::shared());
    /// The same two checks of a signature already read.
    static bool isSignedForDirectDistribution(const StaticCodeSignature& signature);
    static bool isSignedByTestFlight(const StaticCodeSignature& signature);

    /// The remembered identity is `development`.
    static bool isSignedForDevelopment(
        const std::filesystem::path& bundle,
        const StaticCodeSignatureReader& reader = StaticCodeSignatureReader::shared(),
        IdentityMemo& memo = identityVerdicts());
    /// The team of a remembered `development` identity.
    static std::optional<std::string> developmentTeam(
        const std::filesystem::path& bundle,
        const StaticCodeSignatureReader& reader = StaticCodeSignatureReader::shared(),
        IdentityMemo& memo = identityVerdicts());
    /// The remembered identity is `none`.
    static bool hasNoSigningIdentity(
        const std::filesystem::path& bundle,
        const StaticCodeSignatureReader& reader = StaticCodeSignatureReader::shared(),
        IdentityMemo& memo = identityVerdicts());

    /// Reads the identity afresh (not remembered).
    static SigningIdentity readSigningIdentity(
        const std::filesystem::path& bundle,
        const StaticCodeSignatureReader& reader = StaticCodeSignatureReader::shared());
    /// The identity of `signature`, already read from `bundle`'s main executable (the bundle is
    /// looked at again only when the signature says unsigned).
    static SigningIdentity signingIdentity(const std::filesystem::path& bundle,
                                           const StaticCodeSignature& signature);
    static bool leafCarriesDevelopmentMarker(const SigningCertificate& leaf);

    /// The process-wide memo of identities (8,192 entries at most).
    static IdentityMemo& identityVerdicts();
};

}  // namespace quellmark
