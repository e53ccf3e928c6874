#pragma once
// An in-memory HTTP client for the appcast source's choice and road tests: each address answers
// a scripted body or throws a scripted error; every request is recorded. An address nobody
// scripted fails the test (and answers as a 599 status). The network-facing behaviour is tested
// against the loopback HTTPS server instead.

#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellmark::testing {

class ScriptedFeeds final : public HTTPClient {
  public:
    using Answer = std::function<std::optional<HTTPResponseBody>(std::stop_token)>;

    void answer(const std::string& url, std::string body) {
        script(url, [body = std::move(body)](std::stop_token) {
            return HTTPResponseBody{Bytes(body.begin(), body.end()), std::nullopt};
        });
    }
    void fail(const std::string& url, int status) {
        script(url, [status](std::stop_token) -> std::optional<HTTPResponseBody> {
            throw HTTPError::status(status);
        });
    }
    void script(const std::string& url, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[url] = std::move(answer);
    }

    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    /// What each request carried of its question: (application, GitHub asked afresh).
    std::vector<std::pair<std::optional<std::string>, bool>> carried() const {
        std::lock_guard lock(mutex_);
        return carried_;
    }

  protected:
    std::optional<Bytes> performGet(const Url& url, std::stop_token stop,
                                    const RequestContext& context) override {
        auto body = performGetResponse(url, stop, context);
        return body ? std::optional<Bytes>(body->data) : std::nullopt;
    }
    std::optional<HTTPResponseBody> performGetResponse(const Url& url, std::stop_token stop,
                                                       const RequestContext& context) override {
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            requested_.push_back(url.string());
            carried_.emplace_back(context.app, context.asksGitHubAfresh);
            if (auto found = answers_.find(url.string()); found != answers_.end()) {
                answer = found->second;
            }
        }
        if (!answer) {
            ADD_FAILURE() << "unexpected request for " << url.string();
            throw HTTPError::status(599);
        }
        return answer(stop);
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requested_;
    std::vector<std::pair<std::optional<std::string>, bool>> carried_;
};

}  // namespace quellmark::testing
