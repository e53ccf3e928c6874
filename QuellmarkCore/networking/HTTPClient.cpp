#include "QuellmarkCore/networking/HTTPClient.hpp"

namespace quellmark {

HTTPClient::~HTTPClient() = default;

std::optional<Bytes> HTTPClient::get(const Url& url, std::stop_token stop,
                                     const RequestContext& context) {
    return performGet(url, std::move(stop), context);
}

std::optional<HTTPResponseBody> HTTPClient::getResponse(const Url& url, std::stop_token stop,
                                                        const RequestContext& context) {
    return performGetResponse(url, std::move(stop), context);
}

std::optional<Bytes> HTTPClient::get(const Url& url, const Url& cacheKey, std::stop_token stop,
                                     const RequestContext& context) {
    return performGetKeyed(url, cacheKey, std::move(stop), context);
}

GitHubCredential HTTPClient::gitHubCredential() const {
    return currentGitHubCredential();
}

std::optional<Bytes> HTTPClient::post(const Url& url, const Bytes& body,
                                      std::string_view contentType, std::stop_token stop,
                                      const RequestContext& context) {
    return performPost(url, body, contentType, std::move(stop), context);
}

std::optional<HTTPResponseBody> HTTPClient::performGetResponse(const Url& url, std::stop_token stop,
                                                               const RequestContext& context) {
    auto data = performGet(url, std::move(stop), context);
    if (!data)
        return std::nullopt;
    return HTTPResponseBody{std::move(*data), std::nullopt};
}

std::optional<Bytes> HTTPClient::performGetKeyed(const Url& url, const Url&, std::stop_token stop,
                                                 const RequestContext& context) {
    return performGet(url, std::move(stop), context);
}

GitHubCredential HTTPClient::currentGitHubCredential() const {
    return GitHubCredential::anonymous;
}

std::optional<Bytes> HTTPClient::performPost(const Url&, const Bytes&, std::string_view,
                                             std::stop_token, const RequestContext&) {
    throw URLError(URLErrorKind::unsupportedURL, "this client does not send POST requests");
}

}  // namespace quellmark
