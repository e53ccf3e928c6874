#include "QuellmarkCore/sources/sparkle/HTMLText.hpp"
#include "QuellmarkCore/sources/sparkle/ReleaseNotesLink.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellmark {
namespace {

TEST(HTMLText, PlainTable) {
    struct Case {
        const char* name;
        std::string html;
        std::string plain;
    } cases[] = {
        {"paragraph then list", "<p>Fixes</p><ul><li>A</li><li>B</li></ul>",
         "Fixes\n\n\u2022 A\n\u2022 B"},
        {"br forms", "a<br>b<BR/>c<br />d<Br  >e", "a\nb\nc\nd\ne"},
        {"unclosed script drops the rest", "keep<script>var x = 1; <p>gone</p>", "keep"},
        {"unclosed style drops the rest", "keep<STYLE type=x>p{}", "keep"},
        {"unclosed comment drops the rest", "keep<!-- open <p>gone</p>", "keep"},
        {"closed hidden markup", "a<!-- c -->b<script>x</script >c<style>s</style>d", "abcd"},
        {"script end must match its start", "a<script>x</style>y</script>b", "ab"},
        {"head and title vanish", "<head><title>T</title></head><p>Body</p>", "Body"},
        {"open title only loses its tags", "<title>Shown", "Shown"},
        {"noscript and template", "a<noscript>n</noscript><template>t</template>b", "ab"},
        {"table", "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>", "a b\nc"},
        {"blank lines collapse and spaces trim", "a\n\n\n\n\nb \n\t c", "a\n\nb\nc"},
        {"tabs become one space", "a\t\t b", "a b"},
        {"capital entity and other references stay", "&AMP; &#8217; &copy;",
         "&AMP; &#8217; &copy;"},
        {"entities", "&lt;x&gt; &quot;q&quot; &#39;a&apos; b&nbsp;c d&ndash;e f&hellip;",
         "<x> \"q\" 'a' b c d-e f..."},
        {"em dash", "fast&mdash;safe", "fast, safe"},
        {"escaped entity decodes twice", "&amp;lt;", "<"},
        {"bare less-than eats to the next greater-than", "1 < 2 and 3 > 2 done", "1 2 done"},
        {"escaped less-than survives", "1 &lt; 2", "1 < 2"},
        {"only markup", "<p> </p><!-- x --><br>", ""},
        {"headings", "<h2>New</h2>text", "New\n\ntext"},
        {"div ends a line", "<div>a</div><div>b</div>", "a\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLText::plain(c.html), c.plain);
    }
}

TEST(HTMLText, WithoutHiddenMarkupKeepsUnclosedBlocks) {
    EXPECT_EQ(HTMLText::withoutHiddenMarkup("  <p>a</p><!-- c --><script>x</script><b>b</b>\n"),
              "<p>a</p><b>b</b>");
    EXPECT_EQ(HTMLText::withoutHiddenMarkup("<p>a</p><script>open"), "<p>a</p><script>open");
}

TEST(HTMLText, IllFormedBytesComeOutAsReplacementCharactersWhetherOrNotMarkupIsRemoved) {
    // Removing markup never makes the text longer than the well-formed input.
    EXPECT_EQ(HTMLText::withoutHiddenMarkup("<p>a\xFE</p><!-- c -->"), "<p>a\uFFFD</p>");
    EXPECT_EQ(HTMLText::withoutHiddenMarkup("<p>a\xFE</p>"), "<p>a\uFFFD</p>");
    EXPECT_EQ(HTMLText::plain("<p>a\xFE</p>"), "a\uFFFD");
    EXPECT_EQ(HTMLText::plain("a\xFE"), "a\uFFFD");
}

TEST(HTMLText, OversizedPageIsStillMadePlain) {
    std::string html = "<p>start</p>";
    while (html.size() <= HTMLText::kMaxInputBytes) {
        html += "<b>x</b> ";
    }
    const std::string plain = HTMLText::plain(html);
    // The cut may leave half a tag at the very end; every whole tag is gone.
    EXPECT_EQ(plain.find("<b>"), std::string::npos);
    EXPECT_EQ(plain.find("</b>"), std::string::npos);
    EXPECT_EQ(plain.rfind("start\n\nx x", 0), 0U);
}

TEST(HTMLText, PathologicalPageEndsPromptly) {
    // Thousands of script starts without an end make the lazy patterns backtrack; the time limit
    // must bound that instead of letting it run.
    std::string html;
    for (int i = 0; i < 20000; ++i) {
        html += "<script a><style b>";
    }
    const std::string plain = HTMLText::withoutHiddenMarkup(html);
    EXPECT_FALSE(plain.empty());
}

TEST(ReleaseNotesLink, CutsAtFourThousandCharacters) {
    // "e" plus a combining accent is one character of three bytes: counting bytes or code
    // points would cut in the wrong place.
    const std::string accented = "e\u0301";
    std::string exactly;
    for (std::size_t i = 0; i < ReleaseNotesLink::kCharacterLimit; ++i) {
        exactly += accented;
    }
    EXPECT_EQ(ReleaseNotesLink::text("<p>" + exactly + "</p>"), exactly);

    const auto cut = ReleaseNotesLink::text("<p>" + exactly + "z</p>");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(*cut, exactly + "\u2026");
    EXPECT_EQ(unicode::characterCount(*cut), ReleaseNotesLink::kCharacterLimit + 1);
}

TEST(ReleaseNotesLink, TrimsTheCutAndGivesNothingForAnEmptyPage) {
    std::string text(3999, 'a');
    text += " b";  // the 4000th character is a space: the cut is trimmed before the ellipsis
    EXPECT_EQ(ReleaseNotesLink::text(text), std::string(3999, 'a') + "\u2026");
    EXPECT_EQ(ReleaseNotesLink::text("<!-- only a comment --> <br>"), std::nullopt);
    EXPECT_EQ(ReleaseNotesLink::text(""), std::nullopt);
}

TEST(ReleaseNotesLink, FetchesOnlySparklePagesOverHttps) {
    struct Row {
        UpdateChannel channel;
        std::optional<std::string> address;
        bool fetchable;
    };
    const Row rows[] = {
        {UpdateChannel::sparkle, "https://example.com/notes.html", true},
        {UpdateChannel::sparkle, "HTTPS://example.com/notes.html", true},
        {UpdateChannel::sparkle, "http://example.com/notes.html", false},
        {UpdateChannel::sparkle, "ftp://example.com/notes.html", false},
        {UpdateChannel::sparkle, std::nullopt, false},
        {UpdateChannel::appStore, "https://example.com/notes.html", false},
        {UpdateChannel::github, "https://example.com/notes.html", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.value_or("(none)") + " on " + std::string(rawValue(row.channel)));
        std::optional<Url> url;
        if (row.address) {
            url = Url::parse(*row.address);
            ASSERT_TRUE(url.has_value());
        }
        EXPECT_EQ(ReleaseNotesLink::isFetchable(row.channel, url), row.fetchable);
    }
}

}  // namespace
}  // namespace quellmark
