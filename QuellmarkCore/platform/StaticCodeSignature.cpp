#include "QuellmarkCore/platform/StaticCodeSignature.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "QuellmarkCore/platform/MachOFile.hpp"
#include "QuellmarkCore/support/ContentMemo.hpp"

namespace quellmark {
namespace {

constexpr std::uint32_t kSuperBlobMagic = 0xFADE0CC0;
constexpr std::uint32_t kCodeDirectoryMagic = 0xFADE0C02;
constexpr std::uint32_t kCmsWrapperMagic = 0xFADE0B01;
constexpr std::uint32_t kSlotCodeDirectory = 0;
constexpr std::uint32_t kSlotSignature = 0x10000;
constexpr std::uint32_t kVersionWithTeam = 0x20200;
constexpr std::uint64_t kMaxSignatureBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxBlobCount = 64;
constexpr std::size_t kMaxChainLength = 10;
constexpr std::uintmax_t kMaxInfoPlistBytes = 4u * 1024u * 1024u;
constexpr std::size_t kMaxRememberedSignatures = 4096;

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

StaticCodeSignature unreadable() {
    return {};
}

// A NUL-terminated text at `offset` inside `blob`; nullopt when it runs off the end.
std::optional<std::string> cString(Span blob, std::uint64_t offset) {
    if (offset >= blob.size()) {
        return std::nullopt;
    }
    for (std::size_t end = static_cast<std::size_t>(offset); end < blob.size(); ++end) {
        if (blob[end] == 0) {
            return std::string(reinterpret_cast<const char*>(blob.data()) + offset,
                               end - static_cast<std::size_t>(offset));
        }
    }
    return std::nullopt;
}

// A blob (magic, length, …) inside the super-blob at `offset`; its bytes, or nullopt.
std::optional<Span> blobAt(Span superBlob, std::uint32_t offset, std::uint32_t magic) {
    const auto foundMagic = macho::readBigEndian32(superBlob, offset);
    const auto length = macho::readBigEndian32(superBlob, std::size_t{offset} + 4);
    if (!foundMagic || !length || *foundMagic != magic || *length < 8 ||
        !macho::fitsWithin(offset, *length, superBlob.size())) {
        return std::nullopt;
    }
    return superBlob.subspan(offset, *length);
}

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
void freeCerts(STACK_OF(X509) * certs) {
    sk_X509_pop_free(certs, X509_free);
}
using CertsPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCerts>>;

std::optional<std::string> nameEntry(X509_NAME* name, int nid) {
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) {
        return std::nullopt;
    }
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

SigningCertificate factsOf(X509* certificate) {
    SigningCertificate facts;
    X509_NAME* subject = X509_get_subject_name(certificate);
    facts.commonName = nameEntry(subject, NID_commonName);
    facts.organizationalUnit = nameEntry(subject, NID_organizationalUnitName);
    const int count = X509_get_ext_count(certificate);
    for (int i = 0; i < count; ++i) {
        char oid[128];
        const int length = OBJ_obj2txt(oid, sizeof oid,
                                       X509_EXTENSION_get_object(X509_get_ext(certificate, i)), 1);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof oid) {
            facts.extensionOIDs.emplace(oid, static_cast<std::size_t>(length));
        }
    }
    return facts;
}

// The signer's certificate followed by each issuer found among the signature's certificates.
std::vector<SigningCertificate> signerChain(CMS_ContentInfo* cms) {
    std::vector<SigningCertificate> chain;
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    CertsPtr certs(CMS_get1_certs(cms));
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) < 1 || !certs) {
        return chain;
    }
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    X509* current = nullptr;
    for (int i = 0; i < sk_X509_num(certs.get()); ++i) {
        if (CMS_SignerInfo_cert_cmp(signer, sk_X509_value(certs.get(), i)) == 0) {
            current = sk_X509_value(certs.get(), i);
            break;
        }
    }
    while (current != nullptr && chain.size() < kMaxChainLength) {
        chain.push_back(factsOf(current));
        if (X509_check_issued(current, current) == X509_V_OK) {
            break;  // self-signed: the top of the chain
        }
        X509* issuer = nullptr;
        for (int i = 0; i < sk_X509_num(certs.get()); ++i) {
            X509* candidate = sk_X509_value(certs.get(), i);
            if (candidate != current && X509_check_issued(candidate, current) == X509_V_OK) {
                issuer = candidate;
                break;
            }
        }
        current = issuer;
    }
    return chain;
}

bool verifies(CMS_ContentInfo* cms, Span codeDirectory, X509_STORE* store, unsigned int flags) {
    BioPtr content(BIO_new_mem_buf(codeDirectory.data(), static_cast<int>(codeDirectory.size())));
    if (!content) {
        return false;
    }
    const bool ok = CMS_verify(cms, nullptr, store, content.get(), nullptr, flags) == 1;
    ERR_clear_error();
    return ok;
}

// What the CMS signature over a code directory tells: the signer's chain and how far it holds.
struct CmsFacts {
    std::vector<SigningCertificate> certificates;
    SignatureTrust trust = SignatureTrust::broken;
};

CmsFacts cmsFacts(Span der, Span codeDirectory, X509_STORE* anchors) {
    CmsFacts facts;
    const unsigned char* cursor = der.data();
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    ERR_clear_error();
    if (!cms) {
        return facts;
    }
    facts.certificates = signerChain(cms.get());
    if (facts.certificates.empty()) {
        return facts;
    }
    if (anchors != nullptr && verifies(cms.get(), codeDirectory, anchors, CMS_BINARY)) {
        facts.trust = SignatureTrust::anchored;
    } else if (verifies(cms.get(), codeDirectory, nullptr,
                        CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY)) {
        facts.trust = SignatureTrust::notAnchored;
    }
    return facts;
}

std::optional<std::int64_t> parseIndex(std::string_view text) {
    if (text == "leaf") {
        return 0;
    }
    if (text.empty() || text.size() > 2) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

struct StaticCodeSignatureReader::Anchors {
    StorePtr store;
    // Decoding a CMS signature dominates reading one, and every scan meets the same signatures
    // again; what one decoded to is fixed by its bytes, the code directory's and the anchors.
    ContentMemo<CmsFacts> known{kMaxRememberedSignatures};
};

StaticCodeSignatureReader::StaticCodeSignatureReader(
    std::vector<std::filesystem::path> appleAnchorFiles)
    : anchors_(std::make_unique<Anchors>()) {
    bool any = false;
    StorePtr store(X509_STORE_new());
    for (const auto& file : appleAnchorFiles) {
        BioPtr bio(BIO_new_file(file.c_str(), "r"));
        if (!bio) {
            continue;
        }
        while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            any = X509_STORE_add_cert(store.get(), certificate) == 1 || any;
            X509_free(certificate);
        }
    }
    ERR_clear_error();
    if (any) {
        // Code-signing leaves carry the code-signing usage, not e-mail protection; and a signature
        // stays valid after its certificate expires, so neither is held against it.
        X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
        X509_STORE_set_flags(store.get(), X509_V_FLAG_NO_CHECK_TIME);
        anchors_->store = std::move(store);
    }
}

StaticCodeSignatureReader::~StaticCodeSignatureReader() = default;

const StaticCodeSignatureReader& StaticCodeSignatureReader::shared() {
    static const StaticCodeSignatureReader reader;
    return reader;
}

StaticCodeSignature StaticCodeSignatureReader::read(const std::filesystem::path& bundle,
                                                    std::int32_t cpuType) const {
    const auto info = plist::readDictionary(bundle / "Contents" / "Info.plist", kMaxInfoPlistBytes);
    if (!info) {
        return unreadable();
    }
    return read(bundle, *info, cpuType);
}

StaticCodeSignature StaticCodeSignatureReader::read(const std::filesystem::path& bundle,
                                                    const plist::Dictionary& infoPlist,
                                                    std::int32_t cpuType) const {
    const auto it = infoPlist.find("CFBundleExecutable");
    const std::string* name = it == infoPlist.end() ? nullptr : it->second.as<std::string>();
    if (name == nullptr || name->empty() || *name == "." || *name == ".." ||
        name->find('/') != std::string::npos) {
        return unreadable();
    }
    return readExecutable(bundle / "Contents" / "MacOS" / *name, cpuType);
}

StaticCodeSignature StaticCodeSignatureReader::readExecutable(
    const std::filesystem::path& executable, std::int32_t cpuType) const {
    try {
        const auto file = macho::MachOFile::open(executable);
        if (!file) {
            return unreadable();
        }
        const auto table = file->slices();
        if (!table || table->slices.empty()) {
            return unreadable();
        }
        const macho::Slice* slice = macho::MachOFile::choose(*table, cpuType);
        const auto image = slice ? file->image(*slice) : std::nullopt;
        const auto commands = image ? image->loadCommands() : std::nullopt;
        if (!commands) {
            return unreadable();
        }
        const macho::LoadCommand* signatureCommand = nullptr;
        for (const auto& command : *commands) {
            if (command.kind == macho::kLoadCommandCodeSignature) {
                signatureCommand = &command;
                break;
            }
        }
        if (signatureCommand == nullptr) {
            StaticCodeSignature result;
            result.state = StaticCodeSignature::State::unsigned_;
            return result;
        }
        if (signatureCommand->size < 16) {
            return unreadable();
        }
        const auto dataOffset = image->tableWord(signatureCommand->offsetInTable + 8);
        const auto dataSize = image->tableWord(signatureCommand->offsetInTable + 12);
        if (!dataOffset || !dataSize || *dataSize < 12 || *dataSize > kMaxSignatureBytes ||
            !macho::fitsWithin(*dataOffset, *dataSize, slice->size)) {
            return unreadable();
        }
        const Bytes bytes = file->read(slice->offset + *dataOffset, *dataSize);
        if (bytes.size() != *dataSize) {
            return unreadable();
        }
        const Span superBlob(bytes);
        const auto magic = macho::readBigEndian32(superBlob, 0);
        const auto length = macho::readBigEndian32(superBlob, 4);
        const auto count = macho::readBigEndian32(superBlob, 8);
        if (!magic || *magic != kSuperBlobMagic || !length || *length > superBlob.size() ||
            *length < 12 || !count || *count > kMaxBlobCount ||
            !macho::fitsWithin(12, std::uint64_t{*count} * 8, *length)) {
            return unreadable();
        }
        const Span blobs = superBlob.first(*length);
        std::optional<Span> codeDirectory;
        std::optional<Span> cmsWrapper;
        for (std::uint32_t i = 0; i < *count; ++i) {
            const auto type = macho::readBigEndian32(blobs, 12 + std::size_t{i} * 8);
            const auto offset = macho::readBigEndian32(blobs, 16 + std::size_t{i} * 8);
            if (!type || !offset) {
                return unreadable();
            }
            if (*type == kSlotCodeDirectory && !codeDirectory) {
                codeDirectory = blobAt(blobs, *offset, kCodeDirectoryMagic);
                if (!codeDirectory) {
                    return unreadable();
                }
            } else if (*type == kSlotSignature && !cmsWrapper) {
                cmsWrapper = blobAt(blobs, *offset, kCmsWrapperMagic);
                if (!cmsWrapper) {
                    return unreadable();
                }
            }
        }
        if (!codeDirectory) {
            return unreadable();
        }
        const Span cd = *codeDirectory;
        const auto version = macho::readBigEndian32(cd, 8);
        const auto flags = macho::readBigEndian32(cd, 12);
        const auto identOffset = macho::readBigEndian32(cd, 20);
        if (!version || !flags || !identOffset) {
            return unreadable();
        }
        auto identifier = cString(cd, *identOffset);
        if (!identifier) {
            return unreadable();
        }
        StaticCodeSignature result;
        result.state = StaticCodeSignature::State::signed_;
        result.identifier = std::move(*identifier);
        result.flags = *flags;
        if (*version >= kVersionWithTeam) {
            const auto teamOffset = macho::readBigEndian32(cd, 48);
            if (!teamOffset) {
                return unreadable();
            }
            if (*teamOffset != 0) {
                auto team = cString(cd, *teamOffset);
                if (!team) {
                    return unreadable();
                }
                result.teamIdentifier = std::move(*team);
            }
        }
        if (!cmsWrapper || cmsWrapper->size() <= 8) {
            return result;  // no CMS, or the empty one of an ad hoc signature
        }
        const Span der = cmsWrapper->subspan(8);
        CmsFacts facts = anchors_->known.value(
            {cd, der}, [&] { return cmsFacts(der, cd, anchors_->store.get()); });
        result.certificates = std::move(facts.certificates);
        result.trust = facts.trust;
        return result;
    } catch (const macho::MachOReadError&) {
        return unreadable();
    }
}

RequirementVerdict StaticCodeSignatureReader::evaluate(const StaticCodeSignature& signature,
                                                       std::string_view requirement) {
    if (signature.state != StaticCodeSignature::State::signed_ ||
        signature.trust == SignatureTrust::broken || signature.trust == SignatureTrust::none) {
        return RequirementVerdict::notSatisfied;
    }
    bool unknown = false;
    bool failed = false;
    std::string_view rest = requirement;
    while (!rest.empty()) {
        const std::size_t cut = rest.find(" and ");
        std::string_view clause = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 5);
        if (clause == "anchor apple generic") {
            if (signature.trust == SignatureTrust::notAnchored) {
                unknown = true;
            }
            continue;
        }
        constexpr std::string_view kCertificate = "certificate ";
        constexpr std::string_view kField = "[field.";
        if (clause.ends_with(" exists")) {
            clause.remove_suffix(7);
        }
        const std::size_t open = clause.find(kField);
        if (!clause.starts_with(kCertificate) || open == std::string_view::npos ||
            !clause.ends_with("]")) {
            return RequirementVerdict::unknown;
        }
        const auto index =
            parseIndex(clause.substr(kCertificate.size(), open - kCertificate.size()));
        const std::string_view oid =
            clause.substr(open + kField.size(), clause.size() - open - kField.size() - 1);
        if (!index || oid.empty()) {
            return RequirementVerdict::unknown;
        }
        if (static_cast<std::size_t>(*index) >= signature.certificates.size() ||
            !signature.certificates[static_cast<std::size_t>(*index)].hasExtension(oid)) {
            failed = true;
        }
    }
    if (failed) {
        return RequirementVerdict::notSatisfied;
    }
    return unknown ? RequirementVerdict::unknown : RequirementVerdict::satisfied;
}

}  // namespace quellmark
