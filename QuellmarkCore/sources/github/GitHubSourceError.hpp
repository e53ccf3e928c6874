#pragma once
// The failures of the GitHub release source, apart from HTTP and transport errors.

#include "QuellmarkCore/networking/HTTPClient.hpp"  // GitHubCredential
#include "QuellmarkCore/support/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quellmark {

enum class GitHubSourceErrorKind {
    rateLimited,
    invalidRepository,
    invalidResponse,
    noCompatibleAsset,
    ambiguousAssets,
};

class GitHubSourceError : public KindedError<GitHubSourceErrorKind> {
  public:
    GitHubSourceError(GitHubSourceErrorKind kind, std::string message,
                      std::optional<std::int64_t> retryAfterSeconds = std::nullopt,
                      GitHubCredential credential = GitHubCredential::anonymous)
        : KindedError(kind, std::move(message)),
          retryAfterSeconds_(retryAfterSeconds),
          credential_(credential) {}

    /// Meaningful for `rateLimited` only.
    std::optional<std::int64_t> retryAfterSeconds() const noexcept { return retryAfterSeconds_; }
    GitHubCredential credential() const noexcept { return credential_; }

  private:
    std::optional<std::int64_t> retryAfterSeconds_;
    GitHubCredential credential_;
};

}  // namespace quellmark
