#include "QuellmarkCore/networking/RegistrableDomain.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <vector>

namespace quellmark::RegistrableDomain {

const std::array<std::string_view, 28> genericSecondLevels = {
    "ac",  "co",  "com", "edu", "firm", "gen", "go",  "gob", "gov", "govt", "gv",  "ind", "info", "biz",
    "ltd", "me",  "mil", "ne",  "net",  "nhs", "nic", "nom", "or",  "org",  "plc", "res", "sch",  "web",
};

const std::array<std::string_view, 45> sharedHosting = {
    "amazonaws.com",                                   // Amazon Web Services
    "cloudfront.net",                                  // CloudFront
    "github.io",             "githubusercontent.com", "github.dev",  // GitHub
    "gitlab.io",                                       // GitLab Pages
    "bitbucket.io",                                    // Bitbucket sites
    "netlify.app",           "netlify.com",           // Netlify
    "vercel.app",                                      // Vercel
    "pages.dev",             "workers.dev",           "r2.dev",      // Cloudflare
    "herokuapp.com",                                   // Heroku
    "azurewebsites.net",     "azureedge.net",         "windows.net", "cloudapp.net",  // Azure
    "appspot.com",           "googleapis.com",        // Google
    "web.app",               "firebaseapp.com",       // Firebase Hosting
    "digitaloceanspaces.com",                          // DigitalOcean Spaces
    "backblazeb2.com",                                 // Backblaze B2
    "b-cdn.net",                                       // Bunny CDN
    "fly.dev",                                         // Fly
    "onrender.com",                                    // Render
    "surge.sh",                                        // Surge
    "readthedocs.io",                                  // Read the Docs
    "sourceforge.io",                                  // SourceForge project sites
    "blogspot.com",                                    // Blogger
    "wordpress.com",                                   // WordPress hosted sites
    "wixsite.com",                                     // Wix
    "squarespace.com",                                 // Squarespace
    "webflow.io",                                      // Webflow
    "notion.site",                                     // Notion sites
    "framer.website",                                  // Framer
    "carrd.co",                                        // Carrd
    "tumblr.com",                                      // Tumblr
    "myshopify.com",                                   // Shopify stores
    "dropboxusercontent.com",                          // Dropbox user content
    "sharepoint.com",                                  // SharePoint
    "glitch.me",                                       // Glitch
    "neocities.org",                                   // Neocities
    "substack.com",                                    // Substack
};

namespace {

std::string withoutTrailingDot(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::vector<std::string_view> labels(std::string_view host) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        auto dot = host.find('.', start);
        if (dot == std::string_view::npos) {
            result.push_back(host.substr(start));
            return result;
        }
        result.push_back(host.substr(start, dot - start));
        start = dot + 1;
    }
}

bool isOnSharedHosting(std::string_view host) {
    return std::any_of(sharedHosting.begin(), sharedHosting.end(), [&](std::string_view platform) {
        if (host == platform) return true;
        return host.size() > platform.size() && host.ends_with(platform) &&
               host[host.size() - platform.size() - 1] == '.';
    });
}

std::string joinLast(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string result;
    for (auto i = parts.size() - count; i < parts.size(); ++i) {
        if (!result.empty()) result += '.';
        result += parts[i];
    }
    return result;
}

}  // namespace

std::optional<std::string> of(std::string_view rawHost) {
    const std::string host = withoutTrailingDot(unicode::lowercased(rawHost));
    if (host.empty()) return std::nullopt;
    if (host.find(':') != std::string::npos) return std::nullopt;  // an IPv6 literal
    if (host.find_first_not_of("0123456789.") == std::string::npos) return std::nullopt;  // IPv4 or all digits

    const auto parts = labels(host);
    if (parts.size() < 2) return std::nullopt;
    if (std::any_of(parts.begin(), parts.end(), [](std::string_view label) { return label.empty(); })) {
        return std::nullopt;
    }
    if (isOnSharedHosting(host)) return std::nullopt;

    const auto last = parts.back();
    const auto beforeLast = parts[parts.size() - 2];
    const bool countryCodeSuffix =
        unicode::characterCount(last) == 2 &&
        std::find(genericSecondLevels.begin(), genericSecondLevels.end(), beforeLast) != genericSecondLevels.end();
    if (countryCodeSuffix) {
        if (parts.size() == 2) return std::nullopt;  // "co.uk" itself is a public suffix
        return joinLast(parts, 3);
    }
    return joinLast(parts, 2);
}

bool sameSite(const Url& a, const Url& b) {
    const std::string hostA = withoutTrailingDot(unicode::lowercased(a.host()));
    const std::string hostB = withoutTrailingDot(unicode::lowercased(b.host()));
    // An empty host stands for "no host" (file addresses and the like): never on a site.
    if (a.host().empty() || b.host().empty()) return false;
    if (hostA == hostB) return true;
    const auto domainA = of(hostA);
    const auto domainB = of(hostB);
    return domainA && domainB && *domainA == *domainB;
}

}  // namespace quellmark::RegistrableDomain
