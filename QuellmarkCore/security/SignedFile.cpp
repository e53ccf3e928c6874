#include "QuellmarkCore/security/SignedFile.hpp"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

namespace quellmark::signed_file {
namespace {

constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kKeyBytes = 32;

// Opened without waiting (a pipe would block the open) and kept only for a regular file: a
// download's bundle may link its executable to a pipe or a device that never ends.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(const std::filesystem::path& file)
        : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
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

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Ed25519 signs the whole message at once, so the file is mapped rather than read into memory.
bool verifyMapped(const std::filesystem::path& file, EVP_PKEY* key,
                  const std::vector<std::uint8_t>& signature) {
    Descriptor input(file);
    if (input.fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(input.fd, &info) != 0) {
        return false;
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
            return false;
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

std::optional<std::string> sha256Hex(const std::filesystem::path& file) {
    Descriptor input(file);
    if (input.fd < 0) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    std::array<unsigned char, 1 << 16> chunk{};
    while (true) {
        const ssize_t got = ::read(input.fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) {
            ERR_clear_error();
            return std::nullopt;
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

bool verifiesEdDSA(const std::filesystem::path& file, std::string_view signatureBase64,
                   std::string_view publicKeyBase64) {
    const auto signature = decodeBase64(trimmed(signatureBase64));
    const auto key = decodeBase64(trimmed(publicKeyBase64));
    if (!signature || !key || signature->size() != kSignatureBytes || key->size() != kKeyBytes) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
    if (!pkey) {
        ERR_clear_error();
        return false;
    }
    return verifyMapped(file, pkey.get(), *signature);
}

}  // namespace quellmark::signed_file
