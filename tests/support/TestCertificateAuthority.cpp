#include "tests/support/TestCertificateAuthority.hpp"

#include "tests/support/TestHttpServer.hpp"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace quellmark::testing {

namespace {

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

[[noreturn]] void fail(const std::string& what) {
    char detail[256] = {};
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    throw std::runtime_error("test certificate: " + what + ": " + detail);
}

void check(int ok, const char* what) {
    if (ok != 1) {
        fail(what);
    }
}

// EC keys: an RSA key takes seconds under the address sanitizer.
Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("cannot make a P-256 key");
    }
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext) {
        fail("bad extension " + value);
    }
    check(X509_add_ext(cert, ext.get(), -1), "cannot add an extension");
}

// Unsigned; extensions go on before `sign`. A null issuer makes the certificate self-issued.
Certificate makeCertificate(const std::string& commonName, EVP_PKEY* subjectKey, X509* issuer) {
    Certificate cert(X509_new());
    if (!cert) {
        fail("cannot allocate a certificate");
    }
    check(X509_set_version(cert.get(), X509_VERSION_3), "version");
    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial), "serial");
    serial[0] &= 0x7f;  // positive
    std::uint64_t serialNumber = 0;
    for (unsigned char byte : serial) {
        serialNumber = (serialNumber << 8) | byte;
    }
    check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serialNumber), "serial");
    // Valid from a day ago, so a clock a little behind does not matter.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 5L * 365 * 24 * 3600)) {
        fail("validity");
    }
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Quellmark Tests"), -1,
                                     -1, 0),
          "subject");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0),
          "subject");
    X509* signer = issuer ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");
    check(X509_set_pubkey(cert.get(), subjectKey), "public key");
    return cert;
}

void sign(X509* cert, EVP_PKEY* key) {
    if (X509_sign(cert, key, EVP_sha256()) <= 0) {
        fail("cannot sign");
    }
}

void writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(path.c_str(), "w"));
    if (!bio) {
        fail("cannot write " + path.string());
    }
    if (cert) {
        check(PEM_write_bio_X509(bio.get(), cert), "PEM certificate");
    }
    if (key) {
        check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
              "PEM key");
    }
}

struct ProcessAuthority {
    Key key;
    Certificate cert;
    TempDir dir;
    std::filesystem::path caFile;

    ProcessAuthority() : key(makeKey()) {
        cert = makeCertificate("Quellmark Test CA", key.get(), nullptr);
        addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
        addExtension(cert.get(), cert.get(), NID_authority_key_identifier, "keyid:always");
        sign(cert.get(), key.get());
        caFile = dir.path() / "ca.pem";
        writePem(caFile, cert.get(), nullptr);
    }
};

ProcessAuthority& processAuthority() {
    static ProcessAuthority authority;
    return authority;
}

std::mutex signingMutex;  // the CA key is shared; keep its use serial

}  // namespace

std::vector<std::string> TestCertificateAuthority::defaultHosts() {
    return {"localhost", "example.com", "*.example.com", "github.com", "api.github.com"};
}

const TestCertificateAuthority& TestCertificateAuthority::shared() {
    static const TestCertificateAuthority instance;
    return instance;
}

TestCertificateAuthority::TestCertificateAuthority(std::vector<std::string> dnsNames)
    : dnsNames_(std::move(dnsNames)) {
    auto& authority = processAuthority();
    caFile_ = authority.caFile;
    certFile_ = dir_.path() / "server.pem";
    keyFile_ = dir_.path() / "server-key.pem";

    std::string alternativeNames = "IP:127.0.0.1";
    for (const auto& name : dnsNames_) {
        alternativeNames += ",DNS:" + name;
    }
    Key key = makeKey();
    std::lock_guard lock(signingMutex);
    auto cert = makeCertificate(dnsNames_.empty() ? "127.0.0.1" : dnsNames_.front(), key.get(),
                                authority.cert.get());
    addExtension(cert.get(), authority.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), authority.cert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), authority.cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), authority.cert.get(), NID_subject_alt_name, alternativeNames);
    addExtension(cert.get(), authority.cert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), authority.cert.get(), NID_authority_key_identifier, "keyid:always");
    sign(cert.get(), authority.key.get());
    writePem(certFile_, cert.get(), nullptr);
    writePem(keyFile_, nullptr, key.get());
}

std::string connectToFor(std::string_view host, const TestHttpServer& server, int hostPort) {
    return std::string(host) + ":" + std::to_string(hostPort) +
           ":127.0.0.1:" + std::to_string(server.port());
}

}  // namespace quellmark::testing
