// The security client over a loopback HTTPS server that stands in for several hosts.

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/security/feeds/SecurityHTTPClient.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using testing::TestCertificateAuthority;
using testing::TestHttpServer;

// What the client reports to the connection log, purpose by purpose.
class SecurityClientConnections final : public ConnectionLog {
  public:
    void note(const TransferMetrics& metrics, const ConnectionRoute& route,
              const std::optional<std::string>& app) noexcept override {
        std::lock_guard lock(mutex_);
        notes.push_back({metrics.originalUrl.string(), route.purpose(), app});
    }
    struct Note {
        std::string url;
        std::optional<ConnectionPurpose> purpose;
        std::optional<std::string> app;
    };
    std::vector<Note> noted() {
        std::lock_guard lock(mutex_);
        return notes;
    }

  private:
    std::mutex mutex_;
    std::vector<Note> notes;
};

struct SecurityClientLoopback : ::testing::Test {
    TestHttpServer server{TestCertificateAuthority::shared()};
    std::shared_ptr<SecurityClientConnections> connections =
        std::make_shared<SecurityClientConnections>();
    std::shared_ptr<GitHubAPIAllowance> allowance =
        std::make_shared<GitHubAPIAllowance>(Clock::system());

    std::shared_ptr<HTTPSession> sessionTo(const TestHttpServer& target) {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        for (const char* host :
             {"example.com", "a.example.com", "b.example.com", "github.com", "api.github.com"}) {
            configuration.connectTo.push_back(testing::connectToFor(host, target));
        }
        return std::make_shared<HTTPSession>(configuration);
    }

    SecurityHTTPClient client(std::int64_t maximumBytes = SecurityHTTPClient::kMaximumBytes) {
        return SecurityHTTPClient(SecurityHTTPClient::Options{
            .session = sessionTo(server),
            .maximumBytes = maximumBytes,
            .gitHubAllowance = allowance,
            .connections = connections,
        });
    }

    static Url securityUrl(std::string_view text) { return *Url::parse(text); }
    static std::string securityText(const std::optional<Bytes>& bytes) {
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }
};

TEST_F(SecurityClientLoopback, FetchesOnlyHttpsAddressesWithoutCredentials) {
    server.get("/feed.json").body("feed").times(2);
    auto security = client();
    EXPECT_EQ(securityText(security.get(securityUrl("https://example.com/feed.json"))), "feed");
    EXPECT_EQ(securityText(security.get(securityUrl("HTTPS://EXAMPLE.com/feed.json"))), "feed");
    // None of these reaches the server (which fails the test on a request it was not told of).
    for (const char* refused :
         {"http://example.com/feed.json", "https://reader@example.com/feed.json",
          "https://reader:secret@example.com/feed.json", "ftp://example.com/feed.json"}) {
        EXPECT_EQ(security.get(securityUrl(refused)), std::nullopt) << refused;
    }
    EXPECT_TRUE(SecurityHTTPClient::accepts(securityUrl("https://example.com/x")));
    EXPECT_FALSE(SecurityHTTPClient::accepts(securityUrl("https://a@example.com/x")));
    EXPECT_FALSE(SecurityHTTPClient::accepts(securityUrl("http://example.com/x")));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests().front().header("User-Agent").value_or("").rfind("Quellmark/", 0),
              0u);
}

TEST_F(SecurityClientLoopback, CapsTheBodyAtExactlyTheLimit) {
    constexpr std::size_t limit = 4'194'304;
    server.get("/whole").body(std::string(limit, 'a'));
    server.get("/over").body(std::string(limit + 1, 'b'));
    server.get("/announced").body(std::string(5'000'000, 'c')).dropAfter(16);
    server.get("/endless").endlessBody(65'536, std::chrono::milliseconds(0));
    server.get("/empty").body("");
    auto security = client();
    const auto whole = security.get(securityUrl("https://example.com/whole"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), limit);
    EXPECT_EQ(security.get(securityUrl("https://example.com/over")), std::nullopt);
    // Refused at the head: the announced length is over the cap, whatever would follow.
    EXPECT_EQ(security.get(securityUrl("https://example.com/announced")), std::nullopt);
    EXPECT_EQ(security.get(securityUrl("https://example.com/endless")), std::nullopt);
    EXPECT_EQ(security.get(securityUrl("https://example.com/empty")), std::nullopt);
}

TEST_F(SecurityClientLoopback, AZeroCapFetchesNothing) {
    auto security = client(0);
    EXPECT_EQ(security.maximumBytes(), 0);
    EXPECT_EQ(client(-5).maximumBytes(), 0);
    EXPECT_EQ(security.get(securityUrl("https://example.com/feed.json")), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SecurityClientLoopback, FollowsRedirectsOnlyWithinTheSiteAndSendsNoCookieBack) {
    server.get("/start")
        .redirect("https://b.example.com/landed")
        .header("Set-Cookie", "session=abc; Path=/");
    server.get("/landed").body("same site");
    auto security = client();
    EXPECT_EQ(securityText(security.get(securityUrl("https://a.example.com/start"))), "same site");
    const auto landed = server.requestsTo("GET", "/landed");
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].header("Host"), "b.example.com");
    EXPECT_EQ(landed[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(landed[0].header("Authorization"), std::nullopt);

    // Off the site, down to plain http, or to another scheme: the redirect is the answer.
    server.get("/away").redirect("https://github.com/elsewhere");
    server.get("/plain").redirect("http://example.com/landed", 301);
    server.get("/other").redirect("ftp://example.com/landed", 307);
    for (const char* start :
         {"https://example.com/away", "https://example.com/plain", "https://example.com/other"}) {
        EXPECT_EQ(security.get(securityUrl(start)), std::nullopt) << start;
    }
    EXPECT_TRUE(server.requestsTo("GET", "/elsewhere").empty());
    EXPECT_EQ(server.requestsTo("GET", "/landed").size(), 1u);
}

TEST_F(SecurityClientLoopback, AnswersNothingOutsideSuccessAndThrowsTransportFailures) {
    server.get("/missing").status(404).body("not here");
    server.get("/unchanged").status(304);
    server.get("/broken").status(500).body("oops");
    auto security = client();
    for (const char* path : {"/missing", "/unchanged", "/broken"}) {
        EXPECT_EQ(security.get(securityUrl(std::string("https://example.com") + path)),
                  std::nullopt)
            << path;
    }
    EXPECT_THROW(security.post(securityUrl("https://example.com/missing"), Bytes{1}, "text/plain"),
                 URLError);

    int closedPort = 0;
    std::shared_ptr<HTTPSession> deadSession;
    {
        TestHttpServer gone{TestCertificateAuthority::shared()};
        closedPort = gone.port();
        deadSession = sessionTo(gone);
    }
    ASSERT_NE(closedPort, 0);
    SecurityHTTPClient unreachable({.session = deadSession,
                                    .maximumBytes = SecurityHTTPClient::kMaximumBytes,
                                    .gitHubAllowance = nullptr,
                                    .connections = connections});
    EXPECT_THROW(unreachable.get(securityUrl("https://example.com/feed.json")), URLError);
}

TEST_F(SecurityClientLoopback, CountsGitHubRequestsAgainstTheSharedAllowance) {
    server.get("/repos/owner/tool/releases")
        .header("X-RateLimit-Limit", "60")
        .header("X-RateLimit-Remaining", "59")
        .header("X-RateLimit-Resource", "core")
        .header("X-RateLimit-Reset",
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(1))
                        .count()))
        .body("[]");
    auto security = client();
    EXPECT_EQ(
        securityText(security.get(securityUrl("https://api.github.com/repos/owner/tool/releases"))),
        "[]");
    ASSERT_TRUE(allowance->window());
    EXPECT_EQ(allowance->window()->remaining, 59);

    // Closed by a refusal: a GitHub API address fails before any connection; others go on.
    allowance->observe(429, std::string("core"), 60, 0, std::nullopt, 3600.0);
    const auto notedBefore = connections->noted().size();
    try {
        security.get(securityUrl("https://api.github.com/repos/owner/tool/releases"));
        ADD_FAILURE() << "a used-up allowance let the request through";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error, HTTPError::rateLimited(std::nullopt));
    }
    EXPECT_EQ(connections->noted().size(), notedBefore);
    EXPECT_EQ(server.requestsTo("GET", "/repos/owner/tool/releases").size(), 1u);
    server.get("/feed.json").body("feed");
    EXPECT_EQ(securityText(security.get(securityUrl("https://example.com/feed.json"))), "feed");
}

TEST_F(SecurityClientLoopback, NotesEveryFinishedTransferAsASecurityConnection) {
    server.get("/feed.json").body("feed");
    server.get("/away").redirect("https://github.com/elsewhere");
    auto security = client();
    security.get(securityUrl("https://example.com/feed.json"));
    security.get(securityUrl("https://example.com/away"));
    const auto noted = connections->noted();
    ASSERT_EQ(noted.size(), 2u);
    for (const auto& note : noted) {
        EXPECT_EQ(note.purpose, ConnectionPurpose::security);
        EXPECT_EQ(note.app, std::nullopt);
    }
    EXPECT_EQ(noted[1].url, "https://example.com/away");
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

TEST(SecurityTransportLimits, AnHttpsOnlyTransferNeverSpeaksPlainHttp) {
    TestHttpServer plain;  // strict: any request it receives fails the test
    HTTPSession session;
    HTTPRequest request;
    request.url = *Url::parse(plain.url("/feed.json"));
    HTTPTransferDelegate delegate;
    try {
        HTTPSession::Limits limits;
        limits.httpsOnly = true;
        session.send(request, delegate, {}, limits);
        ADD_FAILURE() << "plain http was fetched";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::unsupportedURL);
    }
    EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace quellmark
