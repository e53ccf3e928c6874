#pragma once
// The few facts about GitHub's REST API that the token and the rate-limit rules share.

#include <string>
#include <string_view>

namespace quellmark::gitHubAPI {

/// The host of GitHub's public REST API, compared exactly.
inline constexpr std::string_view host = "api.github.com";

/// The address of the rate-limit endpoint (the token check asks it; it costs no budget).
inline constexpr std::string_view rateLimitAddress = "https://api.github.com/rate_limit";

/// A token's fingerprint: its SHA-256 in lower-case hexadecimal. Only fingerprints are kept.
std::string tokenFingerprint(std::string_view token);

}  // namespace quellmark::gitHubAPI
