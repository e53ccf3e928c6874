#include "QuellmarkCore/viewmodels/CoveragePrompts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmark {
namespace {

InstalledApp promptApp(const std::string& id, const std::string& name) {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = name;
    app.finderName = name;
    return app;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CoveragePrompts, BatchAndSingleWordingFollowTheEntryNotTheCount) {
    const std::string note = "1 app nobody signed is left out. Request it from its own row.";
    // A batch naming one application keeps the batch words.
    const CoverageRequestPrompt batchOfOne{{promptApp("a", "Alpha")}, true, std::nullopt};
    EXPECT_EQ(batchOfOne.title(), "Request coverage for 1 app?");
    EXPECT_EQ(batchOfOne.confirmTitle(), "Send Names, Bundle IDs and Versions");
    EXPECT_NE(batchOfOne.message().find("for these apps now"), std::string::npos);
    EXPECT_NE(batchOfOne.message().find("each app you selected"), std::string::npos);
    EXPECT_TRUE(endsWith(batchOfOne.message(), "the apps Quellmark already covers."));

    const CoverageRequestPrompt batch{
        {promptApp("a", "Alpha"), promptApp("b", "Beta")}, true, note};
    EXPECT_EQ(batch.title(), "Request coverage for 2 apps?");
    EXPECT_TRUE(endsWith(batch.message(), "already covers. " + note));

    const CoverageRequestPrompt single{{promptApp("a", "Alpha")}, false, std::nullopt};
    EXPECT_EQ(single.title(), "Send a coverage request for Alpha?");
    EXPECT_EQ(single.confirmTitle(), "Send Name, Bundle ID and Version");
    EXPECT_NE(single.message().find("for this app now"), std::string::npos);
    EXPECT_TRUE(endsWith(single.message(),
                         "Neither includes your identity or any other installed apps."));
}

TEST(CoveragePrompts, APromptIsMadeOnlyForAnEnabledEntryWithAppsLeft) {
    const auto lookup = [](std::string_view id) -> std::optional<InstalledApp> {
        if (id == "gone") return std::nullopt;
        return promptApp(std::string(id), std::string(id));
    };
    const CoverageRequestMenu::Item single{"Try Again\u2026", true, {"a"}, false, 3};
    const auto prompt = CoverageRequestPrompt::forItem(single, lookup);
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(prompt->isBatch);
    EXPECT_FALSE(prompt->leftOutNote);  // a single application never carries the note

    const CoverageRequestMenu::Item batch{"", true, {"b", "gone", "a"}, true, 0};
    const auto batchPrompt = CoverageRequestPrompt::forItem(batch, lookup);
    ASSERT_TRUE(batchPrompt);
    ASSERT_EQ(batchPrompt->apps.size(), 2u);
    EXPECT_EQ(batchPrompt->apps[0].id, "b");
    EXPECT_FALSE(batchPrompt->leftOutNote);

    EXPECT_FALSE(CoverageRequestPrompt::forItem({"Requested", false, {"a"}, false, 0}, lookup));
    EXPECT_FALSE(CoverageRequestPrompt::forItem({"", true, {"gone"}, true, 0}, lookup));
}

TEST(CoveragePrompts, RequestAllButton) {
    struct Case {
        std::vector<std::string> candidates;
        std::size_t uncovered;
        std::size_t requested;
        std::set<std::string> inFlight;
        std::string title;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {{}, 3, 0, {}, "Nothing to request", false},
        {{}, 3, 2, {}, "Requested", false},
        {{"a"}, 3, 0, {}, "Request Coverage for 1 App\u2026", true},
        {{"a", "b"}, 3, 0, {}, "Request Coverage for 2 Apps\u2026", true},
        {{"a", "b"}, 3, 1, {}, "Request Coverage for 2 More Apps\u2026", true},
        {{"a", "b", "c"}, 3, 0, {}, "Request Coverage for All 3 Apps\u2026", true},
        {{"a", "b", "c"}, 3, 0, {"b", "c"}, "Sending 2\u2026", false},
        // A request in flight for an application outside the candidates still disables it.
        {{"a", "b"}, 2, 0, {"z"}, "Request Coverage for All 2 Apps\u2026", false},
    };
    for (const auto& c : cases) {
        const auto button =
            UncoveredRequestAllButton::of(c.candidates, c.uncovered, c.requested, c.inFlight);
        EXPECT_EQ(button.title, c.title);
        EXPECT_EQ(button.enabled, c.enabled) << c.title;
    }
}

}  // namespace
}  // namespace quellmark
