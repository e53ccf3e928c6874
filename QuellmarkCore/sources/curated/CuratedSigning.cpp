#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace quellmark {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

std::string openSslMessage() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return {};
    }
    char buffer[256] = {};
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

// OpenSSL accepts only 32-byte raw keys for Ed25519; the explicit length test keeps the rule
// visible and the message plain.
Pkey rawPublicKey(CuratedSigning::ByteView key) {
    if (key.size() != CuratedSigning::kKeyBytes) {
        throw Ed25519KeyError("the public key has " + std::to_string(key.size()) +
                              " bytes, not 32");
    }
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!pkey) {
        throw Ed25519KeyError(openSslMessage());
    }
    return pkey;
}

Pkey rawPrivateKey(CuratedSigning::ByteView key) {
    if (key.size() != CuratedSigning::kKeyBytes) {
        throw CuratedSigningFailure::unreadableKey();
    }
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!pkey) {
        ERR_clear_error();
        throw CuratedSigningFailure::unreadableKey();
    }
    return pkey;
}

bool verifyWith(EVP_PKEY* key, CuratedSigning::ByteView data, CuratedSigning::ByteView signature) {
    if (signature.size() != CuratedSigning::kSignatureBytes) {
        return false;
    }
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1) {
        ERR_clear_error();
        return false;
    }
    const int result =
        EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size());
    ERR_clear_error();
    return result == 1;
}

}  // namespace

Ed25519KeyError::Ed25519KeyError(std::string cause)
    : QuellmarkError(tr("the signing key of the maker's documents is not a valid Ed25519 key"),
                     std::move(cause)) {}

CuratedSigningFailure CuratedSigningFailure::unreadableFile(const std::filesystem::path& path,
                                                            std::string cause) {
    return CuratedSigningFailure(CuratedSigningFailureKind::unreadableFile,
                                 "could not read " + path.string(), std::move(cause));
}

CuratedSigningFailure CuratedSigningFailure::unreadableKey() {
    return CuratedSigningFailure(CuratedSigningFailureKind::unreadableKey,
                                 "the signing key is not a 32 byte Ed25519 private key");
}

bool CuratedSigning::verify(ByteView data, ByteView signature, ByteView publicKey) {
    try {
        return verifyWithKeyCheck(data, signature, publicKey);
    } catch (const Ed25519KeyError&) {
        return false;
    }
}

bool CuratedSigning::verifyWithKeyCheck(ByteView data, ByteView signature, ByteView publicKey) {
    const Pkey key = rawPublicKey(publicKey);
    return verifyWith(key.get(), data, signature);
}

CuratedSigning::Bytes CuratedSigning::sign(ByteView data, ByteView privateKey) {
    const Pkey key = rawPrivateKey(privateKey);
    MdCtx ctx(EVP_MD_CTX_new());
    Bytes signature(kSignatureBytes);
    std::size_t length = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, data.data(), data.size()) != 1 ||
        length != kSignatureBytes) {
        throw QuellmarkError("signing failed", openSslMessage());
    }
    return signature;
}

CuratedSigning::Bytes CuratedSigning::publicKey(ByteView privateKey) {
    const Pkey key = rawPrivateKey(privateKey);
    Bytes raw(kKeyBytes);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length) != 1 || length != kKeyBytes) {
        ERR_clear_error();
        throw CuratedSigningFailure::unreadableKey();
    }
    return raw;
}

std::string CuratedSigning::publicKeyBase64(ByteView privateKey) {
    const Bytes raw = publicKey(privateKey);
    std::string text(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), raw.data(),
                                        static_cast<int>(raw.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

Url CuratedSigning::signatureURL(const Url& documentURL) {
    // Insert ".sig" at the end of the path, before any query or fragment, and before a trailing
    // "/" so that the last segment gets the extension.
    const std::string& text = documentURL.string();
    std::size_t end = text.size();
    if (documentURL.fragment()) {
        end -= documentURL.fragment()->size() + 1;
    }
    if (documentURL.query()) {
        end -= documentURL.query()->size() + 1;
    }
    std::size_t insertAt = end;
    if (insertAt > 0 && text[insertAt - 1] == '/' && documentURL.percentEncodedPath() != "/") {
        --insertAt;
    }
    std::string signed_ = text.substr(0, insertAt) + ".sig" + text.substr(insertAt);
    if (auto url = Url::parse(signed_)) {
        return *url;
    }
    return documentURL;
}

CuratedSigning::Bytes CuratedSigning::signFile(const std::filesystem::path& file,
                                               ByteView privateKey) {
    std::string content;
    try {
        content = readFile(file);
    } catch (const QuellmarkError& error) {
        throw CuratedSigningFailure::unreadableFile(file, error.what());
    }
    const Bytes signature =
        sign(ByteView(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
             privateKey);
    std::filesystem::path signatureFile = file;
    signatureFile += ".sig";
    writeFileAtomically(signatureFile, std::span<const std::uint8_t>(signature));
    return signature;
}

}  // namespace quellmark
