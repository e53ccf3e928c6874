#pragma once
// Whether a request goes through a proxy. The session leaves proxies to libcurl, which takes them
// from the environment; the connection log must know, because a proxied connection's address is
// the proxy's and places nothing. libcurl 7.88 cannot say afterwards, so this reads the same
// variables the same way: "http_proxy" (lower case only) for http, "https_proxy"/"HTTPS_PROXY"
// for https, else "all_proxy"/"ALL_PROXY"; "no_proxy"/"NO_PROXY" exempts "*" (everything) or,
// per comma- or space-separated name, that host and the hosts under it.
//
// Thread contract: pure given the lookup; any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

/// An environment variable's value; none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The process environment.
std::optional<std::string> processEnvironment(std::string_view name);

bool connectsThroughProxy(const Url& url,
                          const EnvironmentLookup& environment = processEnvironment);

}  // namespace quellmark
