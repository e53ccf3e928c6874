#include "QuellmarkCore/scanning/StoreReceipt.hpp"

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/models/DevelopmentBuild.hpp"
#include "QuellmarkCore/platform/CmsContent.hpp"
#include "QuellmarkCore/models/CappedFileRead.hpp"
#include "QuellmarkCore/support/ContentMemo.hpp"

namespace quellmark {

using Bytes = std::span<const std::uint8_t>;

std::optional<StoreReceipt::DER::Element> StoreReceipt::DER::element(
    Bytes bytes, std::int64_t offset, std::optional<std::int64_t> limit) {
    if (offset < 0) {
        return std::nullopt;
    }
    std::uint64_t bound = bytes.size();
    if (limit) {
        if (*limit < 0) {
            return std::nullopt;
        }
        bound = std::min<std::uint64_t>(bound, static_cast<std::uint64_t>(*limit));
    }
    const auto at = static_cast<std::uint64_t>(offset);
    if (at > bound || bound - at < 2) {
        return std::nullopt;
    }
    const std::uint8_t tag = bytes[at];
    const std::uint8_t first = bytes[at + 1];
    std::uint64_t start = at + 2;
    std::uint64_t length = first;
    if (first >= 0x80) {
        const unsigned count = first & 0x7F;
        if (count < 1 || count > 4 || bound - start < count) {
            return std::nullopt;
        }
        length = 0;
        for (unsigned i = 0; i < count; ++i) {
            length = (length << 8) | bytes[start + i];
        }
        start += count;
    }
    if (length > bound - start) {
        return std::nullopt;
    }
    return Element{tag, static_cast<std::size_t>(start), static_cast<std::size_t>(start + length)};
}

std::optional<std::int64_t> StoreReceipt::DER::integer(Bytes bytes, const Element& element) {
    if (element.end > bytes.size() || element.start >= element.end) {
        return std::nullopt;
    }
    std::size_t at = element.start;
    if (bytes[at] >= 0x80) {
        return std::nullopt;
    }
    while (element.end - at >= 2 && bytes[at] == 0x00) {
        ++at;
    }
    const std::size_t remaining = element.end - at;
    if (remaining > 8 || (remaining == 8 && bytes[at] >= 0x80)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; at < element.end; ++at) {
        value = (value << 8) | bytes[at];
    }
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> StoreReceipt::releaseID(const std::filesystem::path& bundle) {
    const auto contents = capped_read::readWithinLimit(
        bundle / "Contents" / "_MASReceipt" / "receipt", {true, kMaxReceiptBytes});
    if (!contents || contents->empty()) {
        return std::nullopt;
    }
    return releaseIDInReceipt(
        Bytes(reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size()));
}

std::optional<std::int64_t> StoreReceipt::releaseIDInReceipt(Bytes receipt) {
    if (receipt.empty()) {
        return std::nullopt;
    }
    // Decoding the CMS message costs far more than the rest of a bundle reading, and every scan
    // meets the same receipts again; the answer is fixed by the receipt's bytes.
    static ContentMemo<std::optional<std::int64_t>> known(4096);
    return known.value({receipt}, [receipt]() -> std::optional<std::int64_t> {
        const auto payload = cms::embeddedContent(receipt);
        if (!payload) {
            return std::nullopt;
        }
        return releaseIDInPayload(*payload);
    });
}

std::optional<std::int64_t> StoreReceipt::releaseIDInPayload(Bytes payload) {
    const auto set = DER::element(payload, 0);
    if (!set || set->tag != 0x31 || set->start == set->end) {
        return std::nullopt;
    }
    const auto setEnd = static_cast<std::int64_t>(set->end);
    auto cursor = static_cast<std::int64_t>(set->start);
    while (cursor < setEnd) {
        const auto entry = DER::element(payload, cursor, setEnd);
        if (!entry || entry->tag != 0x30) {
            return std::nullopt;
        }
        cursor = static_cast<std::int64_t>(entry->end);
        const auto end = static_cast<std::int64_t>(entry->end);
        const auto type = DER::element(payload, static_cast<std::int64_t>(entry->start), end);
        if (!type || type->tag != 0x02 || DER::integer(payload, *type) != kReleaseAttribute) {
            continue;
        }
        const auto version = DER::element(payload, static_cast<std::int64_t>(type->end), end);
        if (!version || version->tag != 0x02) {
            continue;
        }
        const auto value = DER::element(payload, static_cast<std::int64_t>(version->end), end);
        if (!value || value->tag != 0x04) {
            continue;
        }
        const auto number = DER::element(payload, static_cast<std::int64_t>(value->start),
                                         static_cast<std::int64_t>(value->end));
        if (!number || number->tag != 0x02) {
            return std::nullopt;
        }
        const auto id = DER::integer(payload, *number);
        if (!id || *id < 1) {
            return std::nullopt;
        }
        return id;
    }
    return std::nullopt;
}

bool StoreReceipt::isSignedForDirectDistribution(const std::filesystem::path& bundle,
                                                 const StaticCodeSignatureReader& reader) {
    return isSignedForDirectDistribution(reader.read(bundle));
}

bool StoreReceipt::isSignedByTestFlight(const std::filesystem::path& bundle,
                                        const StaticCodeSignatureReader& reader) {
    return isSignedByTestFlight(reader.read(bundle));
}

bool StoreReceipt::isSignedForDirectDistribution(const StaticCodeSignature& signature) {
    return StaticCodeSignatureReader::evaluate(signature, kDirectDistributionRequirement) ==
           RequirementVerdict::satisfied;
}

bool StoreReceipt::isSignedByTestFlight(const StaticCodeSignature& signature) {
    return StaticCodeSignatureReader::evaluate(signature, kTestFlightRequirement) ==
           RequirementVerdict::satisfied;
}

namespace {

StoreReceipt::SigningIdentity remembered(const std::filesystem::path& bundle,
                                         const StaticCodeSignatureReader& reader,
                                         StoreReceipt::IdentityMemo& memo) {
    return memo.verdict(bundle, [&reader](const std::filesystem::path& path) {
        return StoreReceipt::readSigningIdentity(path, reader);
    });
}

}  // namespace

bool StoreReceipt::isSignedForDevelopment(const std::filesystem::path& bundle,
                                          const StaticCodeSignatureReader& reader,
                                          IdentityMemo& memo) {
    return remembered(bundle, reader, memo).kind == SigningIdentity::Kind::development;
}

std::optional<std::string> StoreReceipt::developmentTeam(const std::filesystem::path& bundle,
                                                         const StaticCodeSignatureReader& reader,
                                                         IdentityMemo& memo) {
    auto identity = remembered(bundle, reader, memo);
    if (identity.kind != SigningIdentity::Kind::development) {
        return std::nullopt;
    }
    return identity.team;
}

bool StoreReceipt::hasNoSigningIdentity(const std::filesystem::path& bundle,
                                        const StaticCodeSignatureReader& reader,
                                        IdentityMemo& memo) {
    return remembered(bundle, reader, memo).kind == SigningIdentity::Kind::none;
}

StoreReceipt::SigningIdentity StoreReceipt::readSigningIdentity(
    const std::filesystem::path& bundle, const StaticCodeSignatureReader& reader) {
    return signingIdentity(bundle, reader.read(bundle));
}

StoreReceipt::SigningIdentity StoreReceipt::signingIdentity(const std::filesystem::path& bundle,
                                                            const StaticCodeSignature& signature) {
    switch (signature.state) {
        case StaticCodeSignature::State::unreadable:
            return SigningIdentity::other();
        case StaticCodeSignature::State::unsigned_:
            // Unsigned counts as no identity only when the executable itself could be read.
            return PayloadArchitecture::slices(bundle) ? SigningIdentity::none()
                                                       : SigningIdentity::other();
        case StaticCodeSignature::State::signed_:
            break;
    }
    if (signature.certificates.empty()) {
        return (signature.flags & StaticCodeSignature::kAdHocFlag) != 0 ? SigningIdentity::none()
                                                                        : SigningIdentity::other();
    }
    if (leafCarriesDevelopmentMarker(signature.certificates.front()) &&
        StaticCodeSignatureReader::evaluate(signature, DevelopmentBuild::requirement()) ==
            RequirementVerdict::satisfied) {
        std::optional<std::string> team;
        if (signature.teamIdentifier && !signature.teamIdentifier->empty()) {
            team = signature.teamIdentifier;
        }
        return SigningIdentity::development(std::move(team));
    }
    return SigningIdentity::other();
}

bool StoreReceipt::leafCarriesDevelopmentMarker(const SigningCertificate& leaf) {
    return leaf.hasExtension(DevelopmentBuild::kDevelopmentMarker);
}

StoreReceipt::IdentityMemo& StoreReceipt::identityVerdicts() {
    static IdentityMemo memo(8192);
    return memo;
}

}  // namespace quellmark
