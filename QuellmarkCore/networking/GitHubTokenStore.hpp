#pragma once
// Where the user's GitHub token is kept between launches.
// Thread contract: any thread; implementations serialise themselves.

#include <optional>
#include <string>

namespace quellmark {

class GitHubTokenStore {
  public:
    virtual ~GitHubTokenStore();
    /// The stored token, or absent. Never fails (a refusing store reads as no token).
    virtual std::optional<std::string> load() = 0;
    /// Stores the token; absent removes it. Throws the store's error (`KeychainError`).
    virtual void save(const std::optional<std::string>& token) = 0;
};

}  // namespace quellmark
