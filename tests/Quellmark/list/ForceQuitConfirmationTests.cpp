#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCheckBox>

#include "Quellmark/list/ForceQuitConfirmation.hpp"
#include "Quellmark/platform/QtPrompter.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"
#include "tests/Quellmark/harness/ScriptedPrompter.hpp"

namespace quellmark {
namespace {

AvailableUpdate forceQuitUpdate() {
    InstalledApp app;
    app.id = "com.example.editor";
    app.bundleID = app.id;
    app.name = "Editor";
    app.finderName = "Editor";
    app.path = Url::fileUrl("/Applications/Editor.app");
    RemoteRelease release;
    release.latestVersion = "2.0";
    return AvailableUpdate(std::move(app), UpdateChannel::sparkle, std::move(release));
}

// What the confirmation did, in order.
struct ForceQuitLog {
    std::vector<std::string> steps;
    ForceQuitActions actions() {
        return {[this] { steps.push_back("activate"); },
                [this](bool on, const InstalledApp& app) {
                    steps.push_back(std::string("always ") + (on ? "on " : "off ") + app.id);
                },
                [this](const AvailableUpdate& update) {
                    steps.push_back("force quit " + update.app.id);
                }};
    }
};

TEST(ForceQuitConfirmation, AsksWithTheBoxUntickedAndReturnOnCancel) {
    testing::ScriptedPrompter prompter;
    prompter.pressReturn();
    ForceQuitLog log;
    confirmForceQuit(prompter, forceQuitUpdate(), log.actions());

    EXPECT_EQ(log.steps, std::vector<std::string>{"activate"});
    ASSERT_EQ(prompter.asked().size(), 1u);
    const auto& asked = prompter.asked().front();
    EXPECT_EQ(asked.message, "Force quit Editor?");
    EXPECT_EQ(asked.options, (std::vector<std::string>{"Cancel", "Force Quit and Update"}));
    EXPECT_EQ(prompter.checkboxes(),
              std::vector<std::string>{"Always force quit Editor to update it"});
    EXPECT_NE(asked.informativeText.find(" may be lost. Quellmark then installs the update and "
                                         "opens it again.\n\nWith the box below ticked, "),
              std::string::npos);
}

TEST(ForceQuitConfirmation, TheStandingRuleIsSavedOnlyWithTheConfirmationAndFirst) {
    struct Case {
        const char* name;
        bool tick;
        const char* press;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"ticked, then cancelled", true, "Cancel", {"activate"}},
        {"confirmed without the box",
         false,
         "Force Quit and Update",
         {"activate", "force quit com.example.editor"}},
        {"confirmed with the box",
         true,
         "Force Quit and Update",
         {"activate", "always on com.example.editor", "force quit com.example.editor"}},
    };
    for (const auto& c : cases) {
        testing::ScriptedPrompter prompter;
        if (c.tick) prompter.tick();
        prompter.press(c.press);
        ForceQuitLog log;
        confirmForceQuit(prompter, forceQuitUpdate(), log.actions());
        EXPECT_EQ(log.steps, c.steps) << c.name;
    }
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

// The real dialog: the box starts unticked, Return cancels even with it ticked, and a ticked box
// reaches the answer of the destructive button.
TEST(ForceQuitConfirmation, TheDialogCarriesTheBoxToTheAnswer) {
    QtPrompter prompter;
    const Alert alert = forceQuitAlert("Editor");
    const std::string box = "Always force quit Editor to update it";

    bool startedUnticked = false;
    quellmark::testing::onNextModal([&](QWidget& dialog) {
        auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("promptSuppression"));
        ASSERT_NE(check, nullptr);
        startedUnticked = !check->isChecked();
        check->setChecked(true);
        quellmark::testing::pressKey(dialog, Qt::Key_Return);
    });
    auto answer = prompter.alertWithSuppression(alert, box);
    EXPECT_TRUE(startedUnticked);
    EXPECT_EQ(answer.button, 0u);

    quellmark::testing::onNextModal([&](QWidget& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("promptSuppression"))->setChecked(true);
        quellmark::testing::click(
            quellmark::testing::buttonWithText(dialog, "Force Quit and Update"));
    });
    answer = prompter.alertWithSuppression(alert, box);
    EXPECT_EQ(answer.button, 1u);
    EXPECT_TRUE(answer.suppressionTicked);
}

}  // namespace
}  // namespace quellmark
