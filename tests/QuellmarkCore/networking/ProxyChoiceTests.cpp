// Whether a request goes through a proxy, read from the environment the way libcurl reads it.
#include "QuellmarkCore/networking/ProxyChoice.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quellmark {
namespace {

TEST(ProxyChoice, FollowsTheVariablesLibcurlReads) {
    struct Case {
        const char* url;
        std::map<std::string, std::string> environment;
        bool proxied;
    };
    const std::vector<Case> cases = {
        {"https://a.example/", {}, false},
        {"https://a.example/", {{"https_proxy", "http://p:3128"}}, true},
        {"https://a.example/", {{"HTTPS_PROXY", "http://p:3128"}}, true},
        {"https://a.example/", {{"http_proxy", "http://p:3128"}}, false},
        {"http://a.example/", {{"http_proxy", "http://p:3128"}}, true},
        {"http://a.example/", {{"HTTP_PROXY", "http://p:3128"}}, false},
        {"http://a.example/", {{"ALL_PROXY", "socks5://p"}}, true},
        {"https://a.example/", {{"https_proxy", ""}}, false},
        {"https://a.example/", {{"all_proxy", "p"}, {"no_proxy", "*"}}, false},
        {"https://cdn.a.example/",
         {{"all_proxy", "p"}, {"no_proxy", "b.example, .a.example"}},
         false},
        {"https://a.example/", {{"all_proxy", "p"}, {"NO_PROXY", "a.example"}}, false},
        {"https://nota.example/", {{"all_proxy", "p"}, {"no_proxy", "a.example"}}, true},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = c.environment.find(std::string(name));
            return found == c.environment.end() ? std::nullopt
                                                : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(connectsThroughProxy(*Url::parse(c.url), lookup), c.proxied) << c.url;
    }
}

}  // namespace
}  // namespace quellmark
