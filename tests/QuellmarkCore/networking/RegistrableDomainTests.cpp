#include "QuellmarkCore/networking/QuellmarkUserAgent.hpp"
#include "QuellmarkCore/networking/RegistrableDomain.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace quellmark {
namespace {

TEST(RegistrableDomain, OfHost) {
    struct Row {
        const char* host;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"Downloads.Example.CO.UK.", "example.co.uk"},
        {"co.uk", std::nullopt},
        {"www.example.de", "example.de"},
        {"shop.example.xy", "example.xy"},     // label before the country code not in the set
        {"a.b.c.example.com", "example.com"},  // five labels under a three-letter label
        {"example.com", "example.com"},
        {"192.168.1.10", std::nullopt},
        {"::1", std::nullopt},
        {"[2001:db8::1]", std::nullopt},
        {"localhost", std::nullopt},
        {"a..example.com", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"someone.github.io", std::nullopt},
        {"github.io", std::nullopt},
        {"bucket.s3.amazonaws.com", std::nullopt},
        {"notgithub.io", "notgithub.io"},  // only whole labels match a hosting platform
        {"github.com", "github.com"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RegistrableDomain::of(row.host), row.expected) << row.host;
    }
}

TEST(RegistrableDomain, TablesHaveTheirEntriesOnce) {
    EXPECT_EQ(std::set<std::string_view>(RegistrableDomain::sharedHosting.begin(),
                                         RegistrableDomain::sharedHosting.end())
                  .size(),
              45u);
    EXPECT_EQ(std::set<std::string_view>(RegistrableDomain::genericSecondLevels.begin(),
                                         RegistrableDomain::genericSecondLevels.end())
                  .size(),
              28u);
    for (auto platform : RegistrableDomain::sharedHosting) {
        EXPECT_EQ(std::count(platform.begin(), platform.end(), '.'), 1) << platform;
    }
}

TEST(RegistrableDomain, SameSite) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"https://www.example.com/feed", "https://downloads.example.com/app.zip", true},
        {"https://example.com/", "https://example.com./", true},
        {"https://alice.github.io/", "https://bob.github.io/", false},
        {"https://alice.github.io/a", "https://alice.github.io/b", true},  // a host is its own site
        {"https://127.0.0.1/a", "https://127.0.0.1:8443/b", true},
        {"https://example.com/", "https://example.org/", false},
        {"https://a.example.co.uk/", "https://b.other.co.uk/", false},
        {"file:///tmp/a", "file:///tmp/a", false},
        {"file:///tmp/a", "https://example.com/", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RegistrableDomain::sameSite(*Url::parse(row.a), *Url::parse(row.b)), row.same)
            << row.a << " / " << row.b;
    }
}

TEST(QuellmarkUserAgent, VersionOnlyForThisProgramsOwnBundle) {
    using nlohmann::json;
    const std::string own(kBundleIdentifier);
    struct Row {
        std::optional<json> info;
        const char* expected;
    };
    const Row rows[] = {
        {json{{"CFBundleIdentifier", own}, {"CFBundleShortVersionString", "2.3 beta"}},
         "Quellmark/2.3 beta"},
        {json{{"CFBundleIdentifier", "com.example.Other"}, {"CFBundleShortVersionString", "2.3"}},
         "Quellmark/dev"},
        {json{{"CFBundleIdentifier", own}, {"CFBundleShortVersionString", ""}}, "Quellmark/dev"},
        {json{{"CFBundleIdentifier", own}, {"CFBundleShortVersionString", 2.3}}, "Quellmark/dev"},
        {json::object(), "Quellmark/dev"},
        {std::nullopt, "Quellmark/dev"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QuellmarkUserAgent::make(row.info ? &*row.info : nullptr), row.expected)
            << (row.info ? row.info->dump() : "none");
    }
    EXPECT_EQ(QuellmarkUserAgent::value(), "Quellmark/" + std::string(kAppVersion));
}

}  // namespace
}  // namespace quellmark
