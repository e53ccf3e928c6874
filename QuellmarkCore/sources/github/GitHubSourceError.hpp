#pragma once
// The failures of the GitHub code, apart from HTTP and transport errors. The error carries no
// wording of its own for the person: the resolver words each kind (sources/ReasonSentences).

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

    /// The same kind; for `rateLimited` also the same retry time and credential.
    friend bool operator==(const GitHubSourceError& a, const GitHubSourceError& b) noexcept {
        if (a.kind() != b.kind()) {
            return false;
        }
        return a.kind() != GitHubSourceErrorKind::rateLimited ||
               (a.retryAfterSeconds_ == b.retryAfterSeconds_ && a.credential_ == b.credential_);
    }

  private:
    std::optional<std::int64_t> retryAfterSeconds_;
    GitHubCredential credential_;
};

}  // namespace quellmark
