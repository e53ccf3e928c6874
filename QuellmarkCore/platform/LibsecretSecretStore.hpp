#pragma once
// Keychain items in the desktop's Secret Service (GNOME Keyring, KWallet…) through libsecret.
// Each item is a secret with the attributes "service" and "account", kept in the default
// collection. Where no session bus or no Secret Service can be reached, every operation answers
// `secretStatus::notAvailable` with a plain message, and nothing is kept anywhere else.
// Thread contract: any thread; libsecret's synchronous calls are safe to make concurrently.

#include "QuellmarkCore/platform/SecretStore.hpp"

namespace quellmark {

class LibsecretSecretStore final : public SecretStore {
  public:
    Lookup copyMatching(std::string_view service, std::string_view account) override;
    SecretStatus update(std::string_view service, std::string_view account,
                        const std::vector<std::uint8_t>& data) override;
    SecretStatus add(std::string_view service, std::string_view account,
                     const std::vector<std::uint8_t>& data) override;
    SecretStatus remove(std::string_view service, std::string_view account) override;
    std::optional<std::string> errorMessage(SecretStatus status) override;
};

}  // namespace quellmark
