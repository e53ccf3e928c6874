#include "QuellmarkCore/networking/RegistrableDomain.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <vector>

namespace quellmark::RegistrableDomain {

const std::array<std::string_view, 28> genericSecondLevels = {
    "ac",  "co",  "com",  "edu", "firm", "gen", "go",  "gob", "gov", "govt",
    "gv",  "ind", "info", "biz", "ltd",  "me",  "mil", "ne",  "net", "nhs",
    "nic", "nom", "or",   "org", "plc",  "res", "sch", "web",
};

const std::array<std::string_view, 45> sharedHosting = {
    // Amazon Web Services, CloudFront
    "amazonaws.com",
    "cloudfront.net",
    // GitHub: Pages, raw user content, cloud development environments
    "github.io",
    "githubusercontent.com",
    "github.dev",
    // GitLab Pages, Bitbucket sites
    "gitlab.io",
    "bitbucket.io",
    // Netlify (current, then older), Vercel
    "netlify.app",
    "netlify.com",
    "vercel.app",
    // Cloudflare: Pages, Workers, R2 public buckets
    "pages.dev",
    "workers.dev",
    "r2.dev",
    // Heroku
    "herokuapp.com",
    // Microsoft Azure: web apps, content delivery, Windows storage, cloud services
    "azurewebsites.net",
    "azureedge.net",
    "windows.net",
    "cloudapp.net",
    // Google: App Engine, Google APIs
    "appspot.com",
    "googleapis.com",
    // Firebase Hosting (current, then older)
    "web.app",
    "firebaseapp.com",
    // DigitalOcean Spaces, Backblaze B2, Bunny CDN, Fly, Render, Surge
    "digitaloceanspaces.com",
    "backblazeb2.com",
    "b-cdn.net",
    "fly.dev",
    "onrender.com",
    "surge.sh",
    // Read the Docs, SourceForge project sites
    "readthedocs.io",
    "sourceforge.io",
    // Blogger, WordPress's hosted sites, Wix, Squarespace, Webflow
    "blogspot.com",
    "wordpress.com",
    "wixsite.com",
    "squarespace.com",
    "webflow.io",
    // Notion sites, Framer, Carrd, Tumblr, Shopify stores
    "notion.site",
    "framer.website",
    "carrd.co",
    "tumblr.com",
    "myshopify.com",
    // Dropbox user content, SharePoint, Glitch, Neocities, Substack
    "dropboxusercontent.com",
    "sharepoint.com",
    "glitch.me",
    "neocities.org",
    "substack.com",
};

namespace {

std::string withoutTrailingDot(std::string text) {
    if (!text.empty() && text.back() == '.')
        text.pop_back();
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
        if (host == platform)
            return true;
        return host.size() > platform.size() && host.ends_with(platform) &&
               host[host.size() - platform.size() - 1] == '.';
    });
}

std::string joinLast(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string result;
    for (auto i = parts.size() - count; i < parts.size(); ++i) {
        if (!result.empty())
            result += '.';
        result += parts[i];
    }
    return result;
}

}  // namespace

std::optional<std::string> of(std::string_view rawHost) {
    const std::string host = withoutTrailingDot(unicode::lowercased(rawHost));
    if (host.empty())
        return std::nullopt;
    if (host.find(':') != std::string::npos)
        return std::nullopt;  // an IPv6 literal
    if (host.find_first_not_of("0123456789.") == std::string::npos)
        return std::nullopt;  // IPv4 or all digits

    const auto parts = labels(host);
    if (parts.size() < 2)
        return std::nullopt;
    if (std::any_of(parts.begin(), parts.end(),
                    [](std::string_view label) { return label.empty(); })) {
        return std::nullopt;
    }
    if (isOnSharedHosting(host))
        return std::nullopt;

    const auto last = parts.back();
    const auto beforeLast = parts[parts.size() - 2];
    const bool countryCodeSuffix = unicode::characterCount(last) == 2 &&
                                   std::find(genericSecondLevels.begin(), genericSecondLevels.end(),
                                             beforeLast) != genericSecondLevels.end();
    if (countryCodeSuffix) {
        if (parts.size() == 2)
            return std::nullopt;  // "co.uk" itself is a public suffix
        return joinLast(parts, 3);
    }
    return joinLast(parts, 2);
}

bool sameSite(const Url& a, const Url& b) {
    const std::string hostA = withoutTrailingDot(unicode::lowercased(a.host()));
    const std::string hostB = withoutTrailingDot(unicode::lowercased(b.host()));
    // An empty host stands for "no host" (file addresses and the like): never on a site.
    if (a.host().empty() || b.host().empty())
        return false;
    if (hostA == hostB)
        return true;
    const auto domainA = of(hostA);
    const auto domainB = of(hostB);
    return domainA && domainB && *domainA == *domainB;
}

}  // namespace quellmark::RegistrableDomain
