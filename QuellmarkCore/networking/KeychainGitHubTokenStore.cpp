#include "QuellmarkCore/networking/KeychainGitHubTokenStore.hpp"

#include "QuellmarkCore/networking/GitHubAPI.hpp"
#include "QuellmarkCore/platform/LibsecretSecretStore.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"

namespace quellmark {

GitHubTokenStore::~GitHubTokenStore() = default;

namespace {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, at most
// U+10FFFF.
bool isValidUtf8(const std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t extra = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (i + extra >= bytes.size())
            return false;  // truncated sequence
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if ((extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000) ||
            codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

const std::string KeychainGitHubTokenStore::service =
    std::string(kBundleIdentifier) + ".github-token";
const std::string KeychainGitHubTokenStore::account = std::string(gitHubAPI::host);

KeychainGitHubTokenStore::KeychainGitHubTokenStore()
    : KeychainGitHubTokenStore(std::make_shared<LibsecretSecretStore>()) {}

KeychainGitHubTokenStore::KeychainGitHubTokenStore(std::shared_ptr<SecretStore> secrets)
    : keychain_(service, account, std::move(secrets)) {}

std::optional<std::string> KeychainGitHubTokenStore::load() {
    auto bytes = keychain_.load();
    if (!bytes || !isValidUtf8(*bytes))
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

void KeychainGitHubTokenStore::save(const std::optional<std::string>& token) {
    if (!token) {
        keychain_.save(std::nullopt);
        return;
    }
    keychain_.save(std::vector<std::uint8_t>(token->begin(), token->end()));
}

}  // namespace quellmark
