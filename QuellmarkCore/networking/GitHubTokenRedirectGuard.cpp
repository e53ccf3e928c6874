#include "QuellmarkCore/networking/GitHubTokenRedirectGuard.hpp"

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

GitHubTokenRedirectGuard::GitHubTokenRedirectGuard(std::shared_ptr<ConnectionLog> connections,
                                                   ConnectionRoute route,
                                                   std::optional<std::string> app)
    : connections_(std::move(connections)), route_(route), app_(std::move(app)) {}

std::optional<HTTPRequest> GitHubTokenRedirectGuard::willPerformRedirection(
    const HTTPResponseHead& redirect, HTTPRequest next) {
    if (CachingHTTPClient::admitsGitHubToken(next.url)) {
        Log::category("network").debug("redirect {} within the GitHub API", redirect.status);
        return next;
    }
    if (next.headers.contains("Authorization")) {
        Log::category("network").info(
            "redirect {} to {} leaves the GitHub API; authorization removed", redirect.status,
            next.url.host());
        next.headers.remove("Authorization");
    } else {
        Log::category("network").debug("redirect {} to {}", redirect.status, next.url.host());
    }
    return next;
}

void GitHubTokenRedirectGuard::didFinishCollecting(const TransferMetrics& metrics) {
    if (connections_)
        connections_->note(metrics, route_, app_);
}

}  // namespace quellmark
