#include "QuellmarkCore/networking/GitHubTokenSetting.hpp"

#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>

namespace quellmark {

GitHubTokenSetting::GitHubTokenSetting(std::shared_ptr<GitHubTokenStore> store,
                                       std::shared_ptr<CachingHTTPClient> client)
    : store_(std::move(store)), client_(std::move(client)) {}

bool GitHubTokenSetting::isSaved() const {
    return store_->load().has_value();
}

GitHubTokenCheck GitHubTokenSetting::save(std::string_view entered, std::stop_token stop) {
    const std::string token = unicode::trimWhitespaceAndNewlines(entered);
    // Printable ASCII only: a space, a control character or anything non-ASCII cannot be a token.
    const bool malformed = token.empty() || std::any_of(token.begin(), token.end(), [](char c) {
                               const auto byte = static_cast<unsigned char>(c);
                               return byte <= 0x20 || byte >= 0x7F;
                           });
    if (malformed)
        return GitHubTokenCheck::refused();

    const auto check = client_->checkGitHubToken(token, std::move(stop));
    if (check.outcome != GitHubTokenCheck::Outcome::accepted)
        return check;
    try {
        store_->save(token);
    } catch (const std::exception& error) {
        Log::security().error("the accepted GitHub token could not be stored: {}", error.what());
        return GitHubTokenCheck::notKept();
    }
    return check;
}

void GitHubTokenSetting::clear() {
    store_->save(std::nullopt);
}

}  // namespace quellmark
