// The coverage confirmation and result alert through a scripted Prompter over a real
// controller: nothing is sent without the confirming button, every answer clears the prompt.
#include "Quellmark/list/CoverageRequestPrompts.hpp"

// The kit's helpers for other controller tests go unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#pragma GCC diagnostic pop

#include <QCoreApplication>

#include "tests/Quellmark/harness/ScriptedPrompter.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

namespace quellmark {
namespace {

struct CoverageRig {
    ControllerKit kit{controllerScan(1, {"a", "b"})};
    testing::ScriptedPrompter prompter;
    std::vector<std::vector<std::string>> sent;
    std::unique_ptr<CoverageRequestPrompts> prompts;

    CoverageRig() {
        kit.build();
        prompts = std::make_unique<CoverageRequestPrompts>(
            kit.controller, prompter, [this](const std::vector<InstalledApp>& apps) {
                std::vector<std::string> ids;
                for (const auto& app : apps) ids.push_back(app.id);
                sent.push_back(ids);
            });
    }
    void ask(bool batch) {
        kit.controller->promptCoverageRequest(
            {"", true, batch ? std::vector<std::string>{"b", "a"} : std::vector<std::string>{"a"},
             batch, batch ? 1 : 0});
    }
};

TEST(CoverageRequestPrompts, OnlyTheConfirmingButtonSendsAndEveryAnswerClears) {
    struct Case {
        const char* name;
        std::function<void(testing::ScriptedPrompter&)> answer;
        bool sends;
    };
    const std::vector<Case> cases = {
        {"Cancel", [](auto& p) { p.press("Cancel"); }, false},
        {"Escape", [](auto& p) { p.pressEscape(); }, false},
        {"Return", [](auto& p) { p.pressReturn(); }, true},
        {"confirm", [](auto& p) { p.press("Send Names, Bundle IDs and Versions"); }, true},
    };
    for (const auto& c : cases) {
        CoverageRig rig;
        rig.ask(true);
        c.answer(rig.prompter);
        rig.prompts->present();
        EXPECT_FALSE(rig.kit.controller->coverageRequestPrompt()) << c.name;
        using Sent = std::vector<std::vector<std::string>>;
        const Sent expected = c.sends ? Sent{{"b", "a"}} : Sent{};
        EXPECT_EQ(rig.sent, expected) << c.name;
        ASSERT_EQ(rig.prompter.asked().size(), 1u);
        const auto& asked = rig.prompter.asked().front();
        EXPECT_EQ(asked.message, "Request coverage for 2 apps?");
        EXPECT_EQ(asked.options,
                  (std::vector<std::string>{"Send Names, Bundle IDs and Versions", "Cancel"}));
        EXPECT_NE(asked.informativeText.find(
                      "already covers. 1 app nobody signed is left out."),
                  std::string::npos);
    }
}

TEST(CoverageRequestPrompts, TheControllersChangeBringsTheDialogThenTheAlert) {
    CoverageRig rig;
    rig.prompter.press("Send Name, Bundle ID and Version").press("OK");
    rig.ask(false);
    rig.kit.controller->setCoverageRequestAlert(
        CoverageRequestRun::Alert{"Some requests were not sent", "Try again later."});
    // Shown on the next turn, once the change has landed.
    EXPECT_TRUE(rig.prompter.asked().empty());
    QCoreApplication::processEvents();

    ASSERT_EQ(rig.prompter.asked().size(), 2u);
    EXPECT_EQ(rig.prompter.asked()[0].message, "Send a coverage request for a?");
    EXPECT_EQ(rig.prompter.asked()[1].message, "Some requests were not sent");
    EXPECT_EQ(rig.prompter.asked()[1].informativeText, "Try again later.");
    EXPECT_EQ(rig.prompter.asked()[1].options, std::vector<std::string>{"OK"});
    EXPECT_EQ(rig.sent, (std::vector<std::vector<std::string>>{{"a"}}));
    EXPECT_FALSE(rig.kit.controller->coverageRequestPrompt());
    EXPECT_FALSE(rig.kit.controller->coverageRequestAlert());
}

TEST(CoverageRequestPrompts, TheRequestAllButtonRunsItsOwnersActionOnly) {
    CoverageRig rig;
    int pressed = 0;
    std::unique_ptr<LookButton> button(makeUncoveredRequestAllButton([&pressed] { ++pressed; }));
    showUncoveredRequestAll(*button, UncoveredRequestAllButton::of({"a", "b"}, 2, 0, {}));
    EXPECT_EQ(button->text(), QStringLiteral("Request Coverage for All 2 Apps\u2026"));
    EXPECT_EQ(button->toolTip(),
              QStringLiteral("Request Quellmark coverage for every uncovered app"));
    button->click();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(rig.kit.controller->coverageRequestPrompt());

    showUncoveredRequestAll(*button, UncoveredRequestAllButton::of({"a"}, 2, 0, {"z"}));
    EXPECT_FALSE(button->isEnabled());
    button->click();
    EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace quellmark
