#pragma once
// The GitHub token as a keychain item: service "<bundle identifier>.github-token", account the
// GitHub API host. The token is never logged and never written anywhere else.
// Thread contract: any thread; the item store serialises.

#include "QuellmarkCore/networking/GitHubTokenStore.hpp"
#include "QuellmarkCore/platform/KeychainItemStore.hpp"

#include <memory>
#include <string>

namespace quellmark {

class KeychainGitHubTokenStore final : public GitHubTokenStore {
  public:
    static const std::string service;
    static const std::string account;

    /// Over the desktop's Secret Service.
    KeychainGitHubTokenStore();
    /// Over any store of secrets (tests hand in an in-memory one).
    explicit KeychainGitHubTokenStore(std::shared_ptr<SecretStore> secrets);

    /// Absent when nothing is stored or the bytes are not valid UTF-8.
    std::optional<std::string> load() override;
    void save(const std::optional<std::string>& token) override;

  private:
    KeychainItemStore keychain_;
};

}  // namespace quellmark
