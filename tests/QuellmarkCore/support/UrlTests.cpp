#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/support/UrlResolver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

using Items = std::vector<Url::QueryItem>;

Url url(std::string_view text) {
    auto parsed = Url::parse(text);
    if (!parsed) {
        ADD_FAILURE() << "does not parse: " << text;
        return Url();
    }
    return *parsed;
}

TEST(Url, ResolvesReferencesAsRfc3986Examples) {
    const Url base = url("http://a/b/c/d;p?q");
    struct Case {
        const char* reference;
        const char* expected;  // nullptr: not a URL this type holds
    };
    const std::vector<Case> cases = {
        // Normal examples.
        {"g:h", nullptr},  // no authority: not representable here
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"},  // an empty path with a host is written "/"
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", nullptr},  // strict parsing: a scheme without authority
        // Everyday ones.
        {"https://Other.example/x", "https://other.example/x"},
        {"a b", "http://a/b/c/a%20b"},
    };
    for (const auto& c : cases) {
        const auto resolved = base.resolving(c.reference);
        if (c.expected == nullptr) {
            EXPECT_EQ(resolved, std::nullopt) << "reference \"" << c.reference << "\"";
        } else {
            EXPECT_EQ(resolved.value_or(Url()).string(), c.expected)
                << "reference \"" << c.reference << "\"";
        }
    }
    // A fragment of the base is dropped by "" and replaced by "#t".
    const Url withFragment = url("https://h/p?q#f");
    EXPECT_EQ(withFragment.resolving("")->string(), "https://h/p?q");
    EXPECT_EQ(withFragment.resolving("#t")->string(), "https://h/p?q#t");
}

TEST(Url, RefusesTextWhoseOwnTextWouldNotParseAgain) {
    // libcurl accepts these but writes them out in a form it then refuses.
    for (const std::string text : {"file:op", "file:i/", "file:\x97//tmp/q", "https://%7f/feed.xml"}) {
        EXPECT_EQ(Url::parse(text), std::nullopt) << text;
    }
    // Text libcurl would write out with a raw byte that is not UTF-8 could not be stored as JSON.
    EXPECT_EQ(Url::parse("fie.ele:///Appl%ddd/Gr%C1%BCe.app/"), std::nullopt);
    // Normalised text is fine: what it gives parses again to itself.
    for (const char* text : {"HTTPS://Example.COM/a/../b", "file://localhost/tmp/x", "https://h",
                             "file:///Applications/Gr%C3%BC%C3%9Fe%20App.app/"}) {
        const auto parsed = Url::parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(Url::parse(parsed->string()), parsed) << text;
    }
}

// Every part, not only the text that equality compares.
std::string described(const std::optional<Url>& url) {
    if (!url) {
        return "none";
    }
    std::string text = url->string() + " | " + url->scheme() + " | " + url->host() + " | " +
                       std::to_string(url->port().value_or(-1)) + " | " +
                       url->percentEncodedPath();
    text += " | " + url->query().value_or("<no query>");
    text += " | " + url->fragment().value_or("<no fragment>");
    return text;
}

// The resolver splits and joins plain addresses itself and leaves the rest to libcurl; either
// way it must answer exactly as the base URL does, and its parse exactly as `Url::parse`.
TEST(UrlResolver, AnswersAsTheBaseUrlDoes) {
    const std::vector<std::string> references = {
        // Plain: joined without libcurl.
        "g", "g/", "g/h/i.html", "/g", "/", "?y", "g?y", "g#s", "g?y#s", ";x", "g;x=1?y#s",
        "g//h", "g:h/x", "notes/3.1.html", "Editor-3.1.zip?src=feed&v=1", "%7Euser/a%2Fb",
        "a-b_c~d!$&'()*+,;=:@", "g?a/b?c", "g#a?b/c",
        "https://cdn.example.com/App-2.0.zip", "http://a.example/", "https://x9.example/a?b#c",
        "https://a.b-c.example/d%20e", "https://localhost/x",
        // Not plain: left to libcurl.
        "", "#s", ".", "./g", "..", "../g", "g/./h", "g/../h", ".g", "..g", "g.", "//other/x",
        "a b", "g?y/./x", "g#s/../x", "g#", "g?", "g?#", "g?y#s#t", "%00", "g%zz", "g%4",
        "https://Other.example/x", "HTTPS://a.example/x", "https://a.example", "https://a.example?q",
        "https://a.example:443/x", "https://a.example:/x", "https://user@a.example/x",
        "https://127.0.0.1/x", "https://127.1/x", "https://0x7f.1/x", "https://a.example./x",
        "https://.a.example/x", "https://a..example/x", "https://[::1]/x", "https://a_b.example/x",
        "https://a.example/x y", "https://a.example/\x7f", "https://a.example/\xc3\xa9",
        "https://a.example/x\\y", "https://a.example/<x>", "https://a.example/x|y",
        "https://a.example/x/./y", "https://a.example/x/../y", "https://a.example/.well-known",
        "http:g", "http:/g", "mailto:a@b", "file:///tmp/x", "ftp://a.example/x", "1a:b", "g\x01",
    };
    const std::vector<std::string> bases = {
        "https://a.example/b/c/d;p?q#f", "http://a/b/c/d;p?q", "https://feeds.example.com/appcast.xml",
        "https://a.example/", "https://a.example/dir/", "https://a.example:8443/b/c",
        "https://a.example/b/c/../d%20e", "file:///Applications/Editor.app/", "http://127.0.0.1/b",
    };
    for (const auto& text : bases) {
        const Url base = url(text);
        const UrlResolver resolver(base);
        for (const auto& reference : references) {
            EXPECT_EQ(described(resolver.resolving(reference)),
                      described(base.resolving(reference)))
                << "base " << text << ", reference \"" << reference << "\"";
        }
    }
    for (const auto& reference : references) {
        EXPECT_EQ(described(UrlResolver::parse(reference)), described(Url::parse(reference)))
            << reference;
    }
    EXPECT_EQ(UrlResolver(Url()).resolving("g"), std::nullopt);
}

TEST(Url, ParsesComponentsAndNormalisesAsDocumented) {
    struct Case {
        const char* text;
        const char* string;
        const char* scheme;
        const char* host;
        std::optional<int> port;
        const char* path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const std::vector<Case> cases = {
        {"HTTPS://Example.COM:8443/A/%7e/../b%20c?x=1#Top",
         "https://example.com:8443/A/b%20c?x=1#Top", "https", "example.com", 8443, "/A/b c", "x=1",
         "Top"},
        {"https://example.com", "https://example.com/", "https", "example.com", {}, "/", {}, {}},
        {"https://example.com:443/",
         "https://example.com:443/",
         "https",
         "example.com",
         443,
         "/",
         {},
         {}},
        {"https://example.com/?#", "https://example.com/", "https", "example.com", {}, "/", {}, {}},
        {"http://[::1]:8080/x", "http://[::1]:8080/x", "http", "::1", 8080, "/x", {}, {}},
        {"http://[FE80::A%25eth0]/x",
         "http://[fe80::a%25eth0]/x",
         "http",
         "fe80::a",
         {},
         "/x",
         {},
         {}},
        {"macappstore://itunes.apple.com/app/id1",
         "macappstore://itunes.apple.com/app/id1",
         "macappstore",
         "itunes.apple.com",
         {},
         "/app/id1",
         {},
         {}},
        {"file:///tmp/a%20b", "file:///tmp/a%20b", "file", "", {}, "/tmp/a b", {}, {}},
        {"file://localhost/tmp/x", "file:///tmp/x", "file", "", {}, "/tmp/x", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Url u = url(c.text);
        EXPECT_EQ(u.string(), c.string);
        EXPECT_EQ(u.scheme(), c.scheme);
        EXPECT_EQ(u.host(), c.host);
        EXPECT_EQ(u.port(), c.port);
        EXPECT_EQ(u.path(), c.path);
        EXPECT_EQ(u.query(), c.query);
        EXPECT_EQ(u.fragment(), c.fragment);
        EXPECT_EQ(Url::parse(u.string()), u);  // the normal form is stable
    }
    for (const char* bad :
         {"", "relative/path", "/absolute/path", "//host/p", "example.com", "mailto:a@example.com",
          " https://x/", "https://x/a b", "https://ex ample.com/", "https://x/\n", "1http://x/"}) {
        EXPECT_EQ(Url::parse(bad), std::nullopt) << "\"" << bad << "\"";
    }
}

TEST(Url, FileUrlsRoundTripAwkwardNames) {
    for (const char* path :
         {"/tmp/plain", "/tmp/with space/a#b?c%d.zip", "/Applications/Café.app", "/"}) {
        const Url u = Url::fileUrl(path);
        EXPECT_TRUE(u.isFileUrl()) << path;
        EXPECT_EQ(u.filePath(), std::filesystem::path(path)) << u.string();
        EXPECT_EQ(u.query(), std::nullopt) << u.string();
        EXPECT_EQ(u.fragment(), std::nullopt) << u.string();
    }
    EXPECT_EQ(Url::fileUrl("/tmp/a b").string(), "file:///tmp/a%20b");
    EXPECT_FALSE(url("https://x/").isFileUrl());
}

// File URLs of plain paths are built without libcurl; every part must be what libcurl gives for
// the same text, and the text must be the one the path encodes to.
TEST(Url, FileUrlsOfPlainPathsMatchLibcurl) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Applications/Editor.app", "file:///Applications/Editor.app"},
        {"/Applications/Editor.app/", "file:///Applications/Editor.app/"},
        {"/", "file:///"},
        {"/tmp/a b/C++ (x86)/it's ~mine!$&=;,@",
         "file:///tmp/a%20b/C++%20(x86)/it's%20~mine!$&=;,@"},
        {"/Applications/Caf\xc3\xa9.app", "file:///Applications/Caf%C3%A9.app"},
        {"/tmp/100%/a#b?c", "file:///tmp/100%25/a%23b%3Fc"},
        {"/tmp/a:b/c", "file:///tmp/a:b/c"},
        // Left to libcurl: dot segments, empty segments, a first segment with ':'.
        {"/tmp/./x", "file:///tmp/x"},
        {"/tmp/a/../x", "file:///tmp/x"},
        {"/tmp/.hidden/x", "file:///tmp/.hidden/x"},
        {"/tmp//x", ""},
        {"//tmp/x", ""},
        {"/C:/x", ""},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        std::optional<Url> built;
        try {
            built = Url::fileUrl(path);
        } catch (const std::invalid_argument&) {
        }
        if (!text.empty()) {
            ASSERT_TRUE(built);
            EXPECT_EQ(built->string(), text);
        }
        if (built) {
            EXPECT_EQ(described(built), described(Url::parse(built->string())));
            EXPECT_EQ(built->filePath(), std::filesystem::path(path).lexically_normal());
        }
    }
}

TEST(Url, QueryItemsDecodeAndEncode) {
    const Url u = url("https://x/s?q=a%20b+c&flag&empty=&eq=a=b&&%C3%A9=%E2%82%AC");
    const Items expected = {{"q", "a b+c"},
                            {"flag", std::nullopt},
                            {"empty", ""},
                            {"eq", "a=b"},
                            {"\xc3\xa9", "\xe2\x82\xac"}};
    EXPECT_EQ(u.queryItems(), expected);
    EXPECT_TRUE(url("https://x/").queryItems().empty());

    const Items items = {{"name", "a&b=c+d #e"}, {"solo", std::nullopt}, {"ü", "/?"}};
    const Url built = url("https://x/p#frag").withQueryItems(items);
    EXPECT_EQ(built.string(), "https://x/p?name=a%26b%3Dc%2Bd%20%23e&solo&%C3%BC=/?#frag");
    EXPECT_EQ(built.queryItems(), items);
    EXPECT_EQ(built.withQueryItems({}).string(), "https://x/p#frag");
}

TEST(Url, PathComponentsAndDerivedUrls) {
    struct Case {
        const char* text;
        const char* last;
        const char* extension;
    };
    for (const auto& c : std::vector<Case>{{"https://x/a/App%201.2.zip?v=1", "App 1.2.zip", "zip"},
                                           {"https://x/a/folder/", "folder", ""},
                                           {"https://x/", "/", ""},
                                           {"https://x/.profile", ".profile", ""},
                                           {"https://x/archive.tar.gz", "archive.tar.gz", "gz"},
                                           {"file:///tmp/name.", "name.", ""}}) {
        EXPECT_EQ(url(c.text).lastPathComponent(), c.last) << c.text;
        EXPECT_EQ(url(c.text).pathExtension(), c.extension) << c.text;
    }

    const Url base = url("https://api.example.com/v1?page=2#f");
    EXPECT_EQ(base.appendingPathComponent("repos").string(),
              "https://api.example.com/v1/repos?page=2#f");
    EXPECT_EQ(base.appendingPathComponent("a b/c?d").string(),
              "https://api.example.com/v1/a%20b/c%3Fd?page=2#f");
    EXPECT_EQ(url("https://x/dir/").appendingPathComponent("/f").string(), "https://x/dir/f");

    EXPECT_EQ(url("http://x:8080/p?q").withScheme("HTTPS").string(), "https://x:8080/p?q");
    EXPECT_THROW((void)url("http://x/").withScheme("1bad"), std::invalid_argument);
    EXPECT_THROW((void)url("file:///tmp/x").withScheme("https"), std::invalid_argument);
}

TEST(Url, EqualityOrderingHashAndJson) {
    EXPECT_EQ(url("HTTPS://EXAMPLE.com/a"), url("https://example.com/a"));
    EXPECT_NE(url("https://example.com/a"), url("https://example.com/A"));
    EXPECT_NE(url("https://example.com/"), url("https://example.com:443/"));
    EXPECT_LT(url("https://a/"), url("https://b/"));
    const std::unordered_set<Url> set = {url("https://A/x"), url("https://a/x")};
    EXPECT_EQ(set.size(), 1u);

    const nlohmann::json j = {{"url", url("https://x/a")}, {"list", {"https://y/", "nope", 4}}};
    EXPECT_EQ(j["url"], "https://x/a");
    EXPECT_EQ(json::optional<Url>(j, "url"), url("https://x/a"));
    EXPECT_EQ(json::lenientArray<Url>(j, "list"), std::vector<Url>{url("https://y/")});
}

}  // namespace
}  // namespace quellmark
