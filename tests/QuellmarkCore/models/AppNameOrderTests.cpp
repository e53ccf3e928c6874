// Ordering applications and identifiers by the names people see.
#include "QuellmarkCore/models/AppNameOrder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

// Shaped like a scan row and its installed application.
struct NamedApp {
    std::string id;
    Url path;
    std::string name;
    std::string displayName() const { return name; }
};
struct Row {
    NamedApp app;
    int tag = 0;
};

Row row(std::string name, std::string id, std::string path, int tag) {
    return Row{NamedApp{std::move(id), Url::fileUrl(path), std::move(name)}, tag};
}

std::vector<int> tags(const std::vector<Row>& rows) {
    std::vector<int> out;
    for (const auto& r : rows) {
        out.push_back(r.tag);
    }
    return out;
}

std::vector<std::string> sortedNames(const std::vector<std::string>& names) {
    return AppNameOrder::sorted(names, [](const std::string& s) { return s; });
}

TEST(AppNameOrder, OrdersNamesAsPeopleRead) {
    struct Case {
        std::string label;
        std::vector<std::string> expected;  // already in the expected order
    };
    const std::vector<Case> cases = {
        {"numbers by value", {"App 2", "App 9", "App 10", "App 100"}},
        {"numbers inside names", {"Photo1", "Photo2", "Photo12"}},
        {"case only after letters", {"apple", "Banana", "cherry", "Damson"}},
        {"lower case first among equals", {"zoom", "Zoom"}},
        {"accents after the base letter", {"eclair", "Eclair", "Éclair", "Ecma"}},
        {"space and punctuation count", {"A B", "AB", "Ab-c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> reversedInput(c.expected.rbegin(), c.expected.rend());
        EXPECT_EQ(sortedNames(reversedInput), c.expected);
        EXPECT_EQ(sortedNames(c.expected), c.expected);  // already sorted stays as it is
        for (std::size_t i = 0; i + 1 < c.expected.size(); ++i) {
            EXPECT_TRUE(AppNameOrder::precedes(c.expected[i], c.expected[i + 1]))
                << c.expected[i] << " < " << c.expected[i + 1];
            EXPECT_EQ(AppNameOrder::compare(c.expected[i + 1], c.expected[i]),
                      ComparisonResult::descending);
        }
    }
}

TEST(AppNameOrder, OnlyCanonicallyEqualNamesAreTheSame) {
    EXPECT_EQ(AppNameOrder::compare("Caf\u00e9", "Cafe\u0301"), ComparisonResult::same);
    EXPECT_EQ(AppNameOrder::compare("Safari", "Safari"), ComparisonResult::same);
    EXPECT_NE(AppNameOrder::compare("safari", "Safari"), ComparisonResult::same);
    EXPECT_NE(AppNameOrder::compare("App 2", "App 02"), ComparisonResult::same);
    EXPECT_FALSE(AppNameOrder::precedes("b", "a"));
    EXPECT_FALSE(AppNameOrder::precedes("a", "a"));
}

TEST(AppNameOrder, TextOrderIsByScalarsAfterNormalisation) {
    EXPECT_TRUE(AppNameOrder::textPrecedes("B", "a"));  // case-sensitive, no locale
    EXPECT_TRUE(AppNameOrder::textPrecedes("com.a", "com.b"));
    EXPECT_FALSE(AppNameOrder::textPrecedes("Caf\u00e9", "Cafe\u0301"));
    EXPECT_FALSE(AppNameOrder::textPrecedes("Cafe\u0301", "Caf\u00e9"));
    EXPECT_TRUE(AppNameOrder::textPrecedes("z", "\u00e9"));
}

TEST(AppNameOrder, EmptyAndSingleLists) {
    EXPECT_TRUE(sortedNames({}).empty());
    EXPECT_EQ(sortedNames({"Only"}), std::vector<std::string>{"Only"});
    EXPECT_TRUE(AppNameOrder::sorted(std::vector<Row>{}).empty());
}

TEST(AppNameOrder, ScanRowsTieByIdentifierThenPathThenInputPosition) {
    const std::vector<Row> rows = {
        row("Editor", "com.b.editor", "/Applications/Editor.app", 1),
        row("Editor", "com.a.editor", "/Users/me/Applications/Editor.app", 2),
        row("Browser 10", "org.browser", "/Applications/Browser 10.app", 3),
        row("Editor", "com.a.editor", "/Applications/Editor.app", 4),
        row("Browser 2", "org.browser2", "/Applications/Browser 2.app", 5),
        row("Twin", "com.twin", "/Applications/Twin.app", 6),
        row("Twin", "com.twin", "/Applications/Twin.app", 7),
        row("Twin", "com.twin", "/Applications/Twin.app", 8),
    };
    const auto sorted = AppNameOrder::sorted(rows);
    EXPECT_EQ(tags(sorted), (std::vector<int>{5, 3, 4, 2, 1, 6, 7, 8}));
    // Sorting again, or from another starting order, changes nothing.
    EXPECT_EQ(tags(AppNameOrder::sorted(sorted)), tags(sorted));
    std::vector<Row> reversed(rows.rbegin(), rows.rend());
    EXPECT_EQ(tags(AppNameOrder::sorted(reversed)), (std::vector<int>{5, 3, 4, 2, 1, 8, 7, 6}));
}

TEST(AppNameOrder, CustomTieBreakAndPositionsSettleTies) {
    struct Item {
        std::string name;
        int rank;
    };
    const std::vector<Item> items = {{"Same", 3}, {"Same", 1}, {"Other", 0}, {"Same", 1}};
    auto byRank = AppNameOrder::sorted(
        items, [](const Item& i) { return i.name; },
        [](const Item& a, const Item& b) { return a.rank < b.rank; });
    std::vector<std::pair<std::string, int>> got;
    for (const auto& i : byRank) {
        got.emplace_back(i.name, i.rank);
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"Other", 0}, {"Same", 1}, {"Same", 1}, {"Same", 3}}));

    // Each name is computed once per item.
    int calls = 0;
    AppNameOrder::sorted(items, [&](const Item& i) {
        ++calls;
        return i.name;
    });
    EXPECT_EQ(calls, 4);
}

TEST(AppNameOrder, IdentifiersByShownNameOrThemselves) {
    const std::map<std::string, std::string> shown = {
        {"com.z.zebra", "Alpha Tool"},
        {"com.y.tool", "Alpha Tool"},
        {"org.late", "Zulu"},
    };
    const auto lookup = [&](const std::string& id) -> std::optional<std::string> {
        auto it = shown.find(id);
        return it == shown.end() ? std::nullopt : std::optional(it->second);
    };
    const std::vector<std::string> ids = {"org.late", "com.z.zebra", "net.middle", "com.y.tool"};
    EXPECT_EQ(AppNameOrder::identifiers(ids, lookup),
              (std::vector<std::string>{"com.y.tool", "com.z.zebra", "net.middle", "org.late"}));
}

}  // namespace
}  // namespace quellmark
