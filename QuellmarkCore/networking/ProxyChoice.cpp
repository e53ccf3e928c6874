#include "QuellmarkCore/networking/ProxyChoice.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quellmark {

namespace {

std::optional<std::string> firstSet(const EnvironmentLookup& environment,
                                    std::initializer_list<std::string_view> names) {
    for (const auto name : names) {
        if (auto value = environment(name); value && !value->empty()) {
            return value;
        }
    }
    return std::nullopt;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool exempted(std::string_view host, std::string_view noProxy) {
    const auto target = lowerAscii(host);
    std::size_t start = 0;
    while (start <= noProxy.size()) {
        auto end = noProxy.find_first_of(", ", start);
        if (end == std::string_view::npos) {
            end = noProxy.size();
        }
        auto entry = lowerAscii(noProxy.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) {
            continue;
        }
        if (entry == "*") {
            return true;
        }
        if (entry.front() == '.') {
            entry.erase(0, 1);
        }
        if (target == entry || (target.size() > entry.size() && target.ends_with(entry) &&
                                target[target.size() - entry.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> processEnvironment(std::string_view name) {
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

bool connectsThroughProxy(const Url& url, const EnvironmentLookup& environment) {
    std::optional<std::string> proxy;
    if (url.scheme() == "https") {
        proxy = firstSet(environment, {"https_proxy", "HTTPS_PROXY"});
    } else if (url.scheme() == "http") {
        proxy = firstSet(environment, {"http_proxy"});
    } else {
        return false;
    }
    if (!proxy) {
        proxy = firstSet(environment, {"all_proxy", "ALL_PROXY"});
    }
    if (!proxy) {
        return false;
    }
    const auto noProxy = firstSet(environment, {"no_proxy", "NO_PROXY"});
    return !(noProxy && exempted(url.host(), *noProxy));
}

}  // namespace quellmark
