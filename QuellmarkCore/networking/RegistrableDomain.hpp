#pragma once
// Whether two addresses belong to the same site, judged by registrable domain (the part of a host
// name one owner registers). Uses its own two small tables rather than the public-suffix list:
// generic second-level labels in front of a country code, and shared-hosting platforms whose
// subdomains belong to unrelated people (those belong to no common site at all).
// Pure functions; any thread.

#include "QuellmarkCore/support/Url.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark::RegistrableDomain {

/// Labels that, in front of a two-letter country code, form a public suffix ("co" in "co.uk").
extern const std::array<std::string_view, 28> genericSecondLevels;

/// Platform domains under which unrelated users get their own subdomains.
extern const std::array<std::string_view, 45> sharedHosting;

/// The host's registrable domain in lower case; absent for IP addresses, one-label names, names
/// with an empty label, public suffixes and hosts on a shared-hosting platform.
std::optional<std::string> of(std::string_view host);

/// True when both addresses have a host and the hosts are equal (ignoring one trailing dot), or
/// both have the same registrable domain. An address without a host is on no site.
bool sameSite(const Url& a, const Url& b);

}  // namespace quellmark::RegistrableDomain
