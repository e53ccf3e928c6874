#pragma once
// The web hosts of the vendor pages that the built-in catalogues name. Each page's path is fixed
// in its catalogue; its host comes from the one table in VendorHosts.cpp, keyed by a short vendor
// name, so the hosts can be set in one place. Until they are, each host is a placeholder under
// the reserved ".invalid" domain named after its vendor ("adobe.vendor-host.invalid"), which no
// resolver answers: a page opened from it fails visibly instead of reaching a wrong site. Public
// service hosts that are known (the App Store's web pages) are set already.
//
// Thread contract: pure functions over a constant table; any thread.

#include <optional>
#include <string_view>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark::vendor_hosts {

/// The host set for `vendor`; nullopt for a vendor the table does not know.
std::optional<std::string_view> host(std::string_view vendor);

/// "https://<host><path>" for `vendor`; nullopt when the vendor is unknown or the result does not
/// parse. `path` starts with "/" ("/" alone for the site's root).
std::optional<Url> page(std::string_view vendor, std::string_view path);

}  // namespace quellmark::vendor_hosts
