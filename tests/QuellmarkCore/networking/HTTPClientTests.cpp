#include "QuellmarkCore/networking/HTTPClient.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quellmark {
namespace {

// A client that supplies only `get`: the interface's defaults must do the rest.
class GetOnlyClient final : public HTTPClient {
  public:
    std::optional<Bytes> answer;
    bool throws = false;
    std::vector<std::string> asked;

  protected:
    std::optional<Bytes> performGet(const Url& url, std::stop_token,
                                    const RequestContext&) override {
        asked.push_back(url.string());
        if (throws)
            throw HTTPError::status(404);
        return answer;
    }
};

Url url(std::string_view text) {
    return *Url::parse(text);
}

TEST(HTTPClientDefaults, GetResponseWrapsGetWithoutConfirmation) {
    GetOnlyClient client;
    client.answer = Bytes{'h', 'i'};
    EXPECT_EQ(client.getResponse(url("https://example.com/a")),
              (HTTPResponseBody{Bytes{'h', 'i'}, std::nullopt}));

    client.answer.reset();
    EXPECT_EQ(client.getResponse(url("https://example.com/a")), std::nullopt);

    client.throws = true;
    try {
        client.getResponse(url("https://example.com/a"));
        FAIL() << "the error of get must pass through";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error, HTTPError::status(404));
    }
}

TEST(HTTPClientDefaults, CacheKeyIsIgnoredPostRefusesCredentialIsAnonymous) {
    GetOnlyClient client;
    client.answer = Bytes{};
    client.get(url("https://example.com/fetched"), url("https://example.com/key"));
    EXPECT_EQ(client.asked, std::vector<std::string>{"https://example.com/fetched"});

    try {
        client.post(url("https://example.com/p"), Bytes{'x'}, "text/plain");
        FAIL() << "post must fail";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::unsupportedURL);
    }
    EXPECT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(client.gitHubCredential(), GitHubCredential::anonymous);
}

TEST(HTTPErrorEquality, ComparesCaseAndPayload) {
    struct Row {
        HTTPError a, b;
        bool equal;
    };
    const Row rows[] = {
        {HTTPError::status(500), HTTPError::status(500), true},
        {HTTPError::status(500), HTTPError::status(501), false},
        {HTTPError::rateLimited(std::nullopt), HTTPError::rateLimited(std::nullopt), true},
        {HTTPError::rateLimited(std::nullopt), HTTPError::rateLimited(0), false},
        {HTTPError::rateLimited(120), HTTPError::rateLimited(120), true},
        {HTTPError::rateLimited(std::nullopt), HTTPError::status(429), false},
        {HTTPError::rateLimited(0), HTTPError::status(0), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.a == row.b, row.equal) << row.a.what() << " vs " << row.b.what();
    }
}

}  // namespace
}  // namespace quellmark
