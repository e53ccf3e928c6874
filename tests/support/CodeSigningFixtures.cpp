#include "tests/support/CodeSigningFixtures.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "tests/support/MachOBuilder.hpp"

namespace quellmark::testing {
namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("signing fixture: ") + what);
    }
}

EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

void addMarker(X509* cert, const std::string& oid) {
    ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
    ASN1_OCTET_STRING* data = ASN1_OCTET_STRING_new();
    const unsigned char null[] = {0x05, 0x00};
    ASN1_OCTET_STRING_set(data, null, 2);
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, object, 0, data);
    check(ext != nullptr, "marker");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(data);
    ASN1_OBJECT_free(object);
}

X509* makeCert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const std::string& cn,
               const std::string& ou, bool isCA, const std::vector<std::string>& markers,
               long serial) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(ou.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    addExtension(cert, issuer ? issuer : cert, NID_basic_constraints,
                 isCA ? "critical,CA:TRUE" : "CA:FALSE");
    for (const auto& marker : markers) {
        addMarker(cert, marker);
    }
    check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "sign certificate");
    return cert;
}

std::string bioBytes(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

void put32(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

}  // namespace

struct SigningChain::Keys {
    EVP_PKEY* rootKey = nullptr;
    EVP_PKEY* intermediateKey = nullptr;
    EVP_PKEY* leafKey = nullptr;
    X509* root = nullptr;
    X509* intermediate = nullptr;
    X509* leaf = nullptr;
    ~Keys() {
        X509_free(leaf);
        X509_free(intermediate);
        X509_free(root);
        EVP_PKEY_free(leafKey);
        EVP_PKEY_free(intermediateKey);
        EVP_PKEY_free(rootKey);
    }
};

SigningChain::SigningChain(std::vector<std::string> intermediateMarkers,
                           std::vector<std::string> leafMarkers, std::string leafCommonName,
                           std::string leafUnit)
    : keys_(std::make_unique<Keys>()) {
    keys_->rootKey = newKey();
    keys_->intermediateKey = newKey();
    keys_->leafKey = newKey();
    // Distinct names per chain, so that a store holding several roots finds the right issuer.
    static std::atomic<int> chains{0};
    const std::string number = std::to_string(++chains);
    keys_->root = makeCert(keys_->rootKey, nullptr, keys_->rootKey, "Test Root CA " + number,
                           "Test", true, {}, 1);
    keys_->intermediate =
        makeCert(keys_->intermediateKey, keys_->root, keys_->rootKey, "Test Intermediate " + number,
                 "Test", true, intermediateMarkers, 2);
    keys_->leaf = makeCert(keys_->leafKey, keys_->intermediate, keys_->intermediateKey,
                           leafCommonName, leafUnit, false, leafMarkers, 3);
    rootFile_ = dir_ / "root.pem";
    BIO* out = BIO_new_file(rootFile_.c_str(), "w");
    check(out != nullptr && PEM_write_bio_X509(out, keys_->root) == 1, "write root");
    BIO_free(out);
}

SigningChain::~SigningChain() = default;

std::string SigningChain::signDetached(const std::string& content) const {
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    STACK_OF(X509)* extra = sk_X509_new_null();
    sk_X509_push(extra, keys_->intermediate);
    CMS_ContentInfo* cms =
        CMS_sign(keys_->leaf, keys_->leafKey, extra, in, CMS_DETACHED | CMS_BINARY);
    check(cms != nullptr, "cms sign");
    BIO* out = BIO_new(BIO_s_mem());
    i2d_CMS_bio(out, cms);
    std::string der = bioBytes(out);
    BIO_free(out);
    CMS_ContentInfo_free(cms);
    sk_X509_free(extra);
    BIO_free(in);
    return der;
}

std::string SigningChain::signEmbedding(const std::string& content) const {
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    CMS_ContentInfo* cms = CMS_sign(keys_->leaf, keys_->leafKey, nullptr, in, CMS_BINARY);
    check(cms != nullptr, "cms sign");
    BIO* out = BIO_new(BIO_s_mem());
    i2d_CMS_bio(out, cms);
    std::string der = bioBytes(out);
    BIO_free(out);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return der;
}

std::string codeSignatureBlob(const CodeSignatureSpec& spec) {
    // Code directory, version 0x20200: a 52-byte header, then the identifier and team texts.
    constexpr std::uint32_t kHeader = 52;
    const std::uint32_t identOffset = kHeader;
    const std::uint32_t teamOffset =
        spec.team ? identOffset + static_cast<std::uint32_t>(spec.identifier.size()) + 1 : 0;
    std::string strings = spec.identifier + '\0';
    if (spec.team) {
        strings += *spec.team + '\0';
    }
    std::string cd;
    put32(cd, 0xFADE0C02);
    put32(cd, kHeader + static_cast<std::uint32_t>(strings.size()));
    put32(cd, 0x20200);
    put32(cd, spec.flags);
    put32(cd, kHeader + static_cast<std::uint32_t>(strings.size()));  // hashOffset
    put32(cd, identOffset);
    put32(cd, 0);                              // special slots
    put32(cd, 0);                              // code slots
    put32(cd, 0);                              // code limit
    cd += std::string("\x20\x02\x00\x0c", 4);  // hash size, type, platform, page size
    put32(cd, 0);                              // spare
    put32(cd, 0);                              // scatter offset
    put32(cd, teamOffset);
    cd += strings;

    std::string cms;
    if (spec.chain) {
        const std::string signedOver = cd;
        cms = spec.chain->signDetached(signedOver);
    }
    if (spec.corruptSignature) {
        cd[15] = static_cast<char>(cd[15] ^ 0x40);  // the flags: no longer what was signed
    }
    std::string wrapper;
    put32(wrapper, 0xFADE0B01);
    put32(wrapper, 8 + static_cast<std::uint32_t>(cms.size()));
    wrapper += cms;

    std::string blob;
    const std::uint32_t count = 2;
    const std::uint32_t cdOffset = 12 + count * 8;
    put32(blob, 0xFADE0CC0);
    put32(blob, cdOffset + static_cast<std::uint32_t>(cd.size() + wrapper.size()));
    put32(blob, count);
    put32(blob, 0);
    put32(blob, cdOffset);
    put32(blob, 0x10000);
    put32(blob, cdOffset + static_cast<std::uint32_t>(cd.size()));
    blob += cd;
    blob += wrapper;
    return blob;
}

std::string signedExecutable(const std::string& blob) {
    if (blob.empty()) {
        return MachOBuilder().section("__TEXT", "__cstring", "hello").build();
    }
    const auto payload = [](std::uint32_t offset, std::uint32_t size) {
        std::string p(8, '\0');
        for (int i = 0; i < 4; ++i) {
            p[i] = static_cast<char>(offset >> (8 * i));  // little-endian image
            p[4 + i] = static_cast<char>(size >> (8 * i));
        }
        return p;
    };
    const auto blobSize = static_cast<std::uint32_t>(blob.size());
    const std::string probe = MachOBuilder()
                                  .section("__TEXT", "__cstring", "hello")
                                  .command(0x1D, payload(0, blobSize))
                                  .build();
    const auto offset = static_cast<std::uint32_t>((probe.size() + 15) / 16 * 16);
    std::string image = MachOBuilder()
                            .section("__TEXT", "__cstring", "hello")
                            .command(0x1D, payload(offset, blobSize))
                            .build();
    image.resize(offset, '\0');
    return image + blob;
}

std::string derLength(std::size_t length) {
    if (length < 0x80) {
        return std::string(1, static_cast<char>(length));
    }
    std::string bytes;
    while (length > 0) {
        bytes.insert(bytes.begin(), static_cast<char>(length & 0xFF));
        length >>= 8;
    }
    return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

std::string der(std::uint8_t tag, const std::string& content) {
    return std::string(1, static_cast<char>(tag)) + derLength(content.size()) + content;
}

std::string derInteger(std::int64_t value) {
    std::string bytes;
    auto v = static_cast<std::uint64_t>(value);
    do {
        bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
        v >>= 8;
    } while (v != 0);
    if (static_cast<unsigned char>(bytes.front()) >= 0x80) {
        bytes.insert(bytes.begin(), '\0');
    }
    return der(0x02, bytes);
}

std::string receiptAttribute(std::int64_t type, const std::string& value) {
    return der(0x30, derInteger(type) + derInteger(1) + der(0x04, value));
}

}  // namespace quellmark::testing
