#pragma once
// The cask source over Homebrew's real index address, answered by a loopback HTTPS server, with a
// manual clock and a client that can be told to deliver no body.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace quellmark::testing {

inline constexpr const char* kCaskIndexPath = "/api/cask.json";

inline const TestCertificateAuthority& caskIndexAuthority() {
    static const TestCertificateAuthority authority({"formulae.brew.sh"});
    return authority;
}

// Hands on what the real client answers, but drops the body when told to: the client's way of
// saying it has no answer to give.
class BodyDroppingClient final : public HTTPClient {
  public:
    explicit BodyDroppingClient(std::shared_ptr<HTTPClient> inner) : inner_(std::move(inner)) {}
    std::atomic<bool> dropBody{false};

  protected:
    std::optional<Bytes> performGet(const Url& url, std::stop_token stop,
                                    const RequestContext& context) override {
        auto body = inner_->get(url, std::move(stop), context);
        return dropBody ? std::nullopt : body;
    }

  private:
    std::shared_ptr<HTTPClient> inner_;
};

// The source over Homebrew's real index address, answered by a loopback HTTPS server.
struct CaskIndexFixture : ::testing::Test {
    using Cask = HomebrewCaskSource;

    TestHttpServer server{caskIndexAuthority()};
    testing::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    /// The casks disproved for each row identity.
    std::map<std::string, std::set<std::string>> disproved;
    std::shared_ptr<BodyDroppingClient> client =
        std::make_shared<BodyDroppingClient>(makeCaskIndexClient());

    std::shared_ptr<CachingHTTPClient> makeCaskIndexClient() {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = caskIndexAuthority().caFile();
        configuration.connectTo.push_back(testing::connectToFor("formulae.brew.sh", server));
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = std::make_shared<HTTPSession>(configuration);
        // The source's own memory is under test: no stored answer stands in for a failure.
        options.maximumStaleAge = std::chrono::seconds(0);
        return std::make_shared<CachingHTTPClient>(options);
    }

    std::unique_ptr<Cask> makeSource(Cask::Platform platform = Cask::Platform::current("arm64", 14,
                                                                                       5)) {
        return std::make_unique<Cask>(
            client, *Url::parse(Cask::kIndexAddress), std::move(platform), kSharedLoadCacheLifetime,
            [this](const std::string& appID) {
                const auto found = disproved.find(appID);
                return found == disproved.end() ? std::set<std::string>{} : found->second;
            },
            clock);
    }

    void serveIndex(std::string body) { server.get(kCaskIndexPath).body(std::move(body)); }
    std::size_t indexFetches() const { return server.requestsTo("GET", kCaskIndexPath).size(); }
};

}  // namespace quellmark::testing
