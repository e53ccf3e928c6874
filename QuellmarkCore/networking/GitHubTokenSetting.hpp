#pragma once
// The token section of the settings, as logic: saving checks the token with GitHub first and
// keeps it only when GitHub accepted it, so a rejected or unchecked token never replaces a stored
// one. The token is never logged.
// Thread contract: any worker thread; `save` blocks on the network.

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/GitHubTokenCheck.hpp"
#include "QuellmarkCore/networking/GitHubTokenStore.hpp"

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace quellmark {

class GitHubTokenSetting {
  public:
    GitHubTokenSetting(std::shared_ptr<GitHubTokenStore> store,
                       std::shared_ptr<CachingHTTPClient> client);

    /// A token is stored.
    bool isSaved() const;
    /// Trims the entered text, refuses a malformed token without any request, checks it with
    /// GitHub and stores it when accepted (`notKept` when the store refuses).
    GitHubTokenCheck save(std::string_view entered, std::stop_token stop = {});
    /// Removes the stored token; throws the store's error (a missing item is no error).
    void clear();

  private:
    std::shared_ptr<GitHubTokenStore> store_;
    std::shared_ptr<CachingHTTPClient> client_;
};

}  // namespace quellmark
