#include "QuellmarkCore/security/SignedFile.hpp"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

namespace quellmark::signed_file {
namespace {

constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kChunkBytes = 1'048'576;

// Opened without waiting (a pipe would block the open) and kept only for a regular file: a
// download's bundle may link its executable to a pipe or a device that never ends.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(const std::filesystem::path& file) {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            throw std::filesystem::filesystem_error(
                "cannot open the file", file, std::error_code(errno, std::generic_category()));
        }
        struct stat info {};
        const bool read = ::fstat(fd, &info) == 0;
        if (!read || !S_ISREG(info.st_mode)) {
            const int code = read ? EINVAL : errno;
            ::close(fd);
            throw std::filesystem::filesystem_error(
                "not a regular file", file, std::error_code(code, std::generic_category()));
        }
    }
    ~Descriptor() { ::close(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Ed25519 signs the whole message at once, so the file is mapped rather than read into memory.
bool verifyMapped(const std::filesystem::path& file, EVP_PKEY* key,
                  std::span<const std::uint8_t> signature) {
    Descriptor input(file);
    struct stat info {};
    if (::fstat(input.fd, &info) != 0) {
        throw std::filesystem::filesystem_error("cannot read the file", file,
                                                std::error_code(errno, std::generic_category()));
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const unsigned char* bytes = nullptr;
    void* mapping = nullptr;
    static const unsigned char kEmpty = 0;
    if (size == 0) {
        bytes = &kEmpty;
    } else {
        mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, input.fd, 0);
        if (mapping == MAP_FAILED) {
            throw std::filesystem::filesystem_error(
                "cannot map the file", file, std::error_code(errno, std::generic_category()));
        }
        bytes = static_cast<const unsigned char*>(mapping);
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    bool verified = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr,
                                                    key) == 1 &&
                    EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes,
                                     size) == 1;
    ERR_clear_error();
    if (mapping != nullptr) {
        ::munmap(mapping, size);
    }
    return verified;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0F]);
    }
    return text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    std::size_t padding = 0;
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.remove_suffix(1);
        ++padding;
    }
    if (text.size() % 4 == 1 || (padding > 0 && (text.size() + padding) % 4 != 0)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = sextet(c);
        if (value < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // The bits left over must be zero, as every encoder writes them.
    if ((buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}

namespace {

// Exactly the text an encoder writes for `bytes` bytes: padded to whole groups of four, so one
// byte string has one text and nothing else decodes to it.
std::optional<std::vector<std::uint8_t>> decodeCanonically(std::string_view text,
                                                           std::size_t bytes) {
    if (text.size() != (bytes + 2) / 3 * 4) {
        return std::nullopt;
    }
    auto decoded = decodeBase64(text);
    if (!decoded || decoded->size() != bytes) {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeEd25519PublicKey(std::string_view text) {
    return decodeCanonically(text, kKeyBytes);
}

std::optional<std::vector<std::uint8_t>> decodeEd25519Signature(std::string_view text) {
    return decodeCanonically(text, kSignatureBytes);
}

std::vector<std::uint8_t> digestBytes(const std::filesystem::path& file, FileDigest kind) {
    Descriptor input(file);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    const EVP_MD* algorithm = kind == FileDigest::sha256 ? EVP_sha256() : EVP_sha512();
    if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
        ERR_clear_error();
        throw std::bad_alloc();
    }
    std::vector<unsigned char> chunk(kChunkBytes);
    while (true) {
        const ssize_t got = ::read(input.fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::filesystem::filesystem_error(
                "cannot read the file", file, std::error_code(errno, std::generic_category()));
        }
        if (got == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) {
            ERR_clear_error();
            throw std::bad_alloc();
        }
    }
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        ERR_clear_error();
        throw std::bad_alloc();
    }
    digest.resize(length);
    return digest;
}

std::string digestHex(const std::filesystem::path& file, FileDigest kind) {
    return hex(digestBytes(file, kind));
}

std::optional<std::string> sha256Hex(const std::filesystem::path& file) {
    try {
        return digestHex(file, FileDigest::sha256);
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

bool verifiesEd25519(const std::filesystem::path& file, std::span<const std::uint8_t> signature,
                     std::span<const std::uint8_t> publicKey) {
    if (signature.size() != kSignatureBytes || publicKey.size() != kKeyBytes) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    if (!pkey) {
        ERR_clear_error();
        return false;
    }
    return verifyMapped(file, pkey.get(), signature);
}

bool verifiesEdDSA(const std::filesystem::path& file, std::string_view signatureBase64,
                   std::string_view publicKeyBase64) {
    const auto signature = decodeEd25519Signature(signatureBase64);
    const auto key = decodeEd25519PublicKey(publicKeyBase64);
    if (!signature || !key) {
        return false;
    }
    try {
        return verifiesEd25519(file, *signature, *key);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

}  // namespace quellmark::signed_file
