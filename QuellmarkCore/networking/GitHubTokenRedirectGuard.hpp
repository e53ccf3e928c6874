#pragma once
// The delegate of every GET of the caching client and of the token check: it follows a redirect
// unchanged while it stays on GitHub's API over https, and takes the "Authorization" field off any
// hop that leaves it, so the token never reaches another host. It also reports the finished
// transfer to the connection log. One per request.

#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/networking/HTTPTransfer.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quellmark {

class GitHubTokenRedirectGuard final : public HTTPTransferDelegate {
  public:
    GitHubTokenRedirectGuard(std::shared_ptr<ConnectionLog> connections, ConnectionRoute route,
                             std::optional<std::string> app);

    std::optional<HTTPRequest> willPerformRedirection(const HTTPResponseHead& redirect,
                                                      HTTPRequest next) override;
    void didFinishCollecting(const TransferMetrics& metrics) override;

  private:
    std::shared_ptr<ConnectionLog> connections_;
    ConnectionRoute route_;
    std::optional<std::string> app_;
};

}  // namespace quellmark
