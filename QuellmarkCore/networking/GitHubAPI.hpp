#pragma once
// The few facts about GitHub that the token, the rate-limit rules and the GitHub source share:
// its hosts and the REST API's rate-limit endpoint.

#include <string>
#include <string_view>

namespace quellmark::gitHubAPI {

/// The host of GitHub's public REST API, compared exactly.
inline constexpr std::string_view host = "api.github.com";
/// GitHub's web host (repository and release pages), and the same with the www label.
inline constexpr std::string_view webHost = "github.com";
inline constexpr std::string_view wwwWebHost = "www.github.com";
/// The domain under which GitHub serves project pages, one host per account.
inline constexpr std::string_view pagesDomain = "github.io";
/// The host of raw repository files, and the older one that still redirects to it.
inline constexpr std::string_view rawHost = "raw.githubusercontent.com";
inline constexpr std::string_view olderRawHost = "raw.github.com";

/// The address of the rate-limit endpoint (the token check asks it; it costs no budget).
inline constexpr std::string_view rateLimitAddress = "https://api.github.com/rate_limit";

/// A token's fingerprint: its SHA-256 in lower-case hexadecimal. Only fingerprints are kept.
std::string tokenFingerprint(std::string_view token);

}  // namespace quellmark::gitHubAPI

namespace quellmark {

/// GitHub's hosts as one value, so that a caller (a test, a mirror) can put others in place. The
/// defaults are the constants above; `api` is the same host the caching client and the token
/// rules compare against.
struct GitHubHosts {
    std::string api{gitHubAPI::host};
    std::string web{gitHubAPI::webHost};
    std::string wwwWeb{gitHubAPI::wwwWebHost};
    std::string pagesDomain{gitHubAPI::pagesDomain};
    std::string raw{gitHubAPI::rawHost};
    std::string olderRaw{gitHubAPI::olderRawHost};

    friend bool operator==(const GitHubHosts&, const GitHubHosts&) = default;
};

}  // namespace quellmark
