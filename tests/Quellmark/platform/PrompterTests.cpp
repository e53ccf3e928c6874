#include "Quellmark/platform/QtPrompter.hpp"

#include "tests/Quellmark/harness/ScriptedPrompter.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace quellmark {
namespace {

using quellmark::testing::ScriptedPrompter;
using Role = PromptButton::Role;

Alert removeAlert() {
    return Alert{"Remove the backup of Tool?",
                 "The copy kept before the last update will be deleted.",
                 {{"Keep", Role::normal}, {"Remove", Role::destructive}, {"Cancel", Role::cancel}},
                 Alert::Style::warning};
}

// Return and Escape decide real answers, so both the rule and the dialog must agree on them.
TEST(Prompter, ReturnTakesTheFirstSafeButtonAndEscapeTheCancelButton) {
    struct Case {
        const char* name;
        std::vector<PromptButton> buttons;
        std::optional<std::size_t> onReturn;
        std::optional<std::size_t> onEscape;
    };
    const Case cases[] = {
        {"no buttons (implicit OK)", {}, 0, 0},
        {"one button", {{"Quit", Role::normal}}, 0, 0},
        {"safe, risky, cancel", removeAlert().buttons, 0, 2},
        {"risky first", {{"Erase", Role::destructive}, {"Keep", Role::normal}}, 1, std::nullopt},
        {"only risky", {{"Erase", Role::destructive}}, std::nullopt, 0},
        {"cancel first", {{"Cancel", Role::cancel}, {"Update", Role::normal}}, 0, 0},
    };
    for (const auto& c : cases) {
        Alert alert{"Question", "", c.buttons, Alert::Style::informational};
        EXPECT_EQ(defaultAnswer(alert), c.onReturn) << c.name;
        EXPECT_EQ(dismissAnswer(alert), c.onEscape) << c.name;
    }
}

TEST(QtPrompter, AlertAnswersWithTheIndexOfTheButtonUsed) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        std::size_t expected;
    };
    const Case cases[] = {
        {"Return", [](QWidget& box) { quellmark::testing::pressKey(box, Qt::Key_Return); }, 0},
        {"Escape", [](QWidget& box) { quellmark::testing::pressKey(box, Qt::Key_Escape); }, 2},
        {"click Remove",
         [](QWidget& box) {
             quellmark::testing::click(quellmark::testing::buttonWithText(box, "Remove"));
         },
         1},
    };
    for (const auto& c : cases) {
        QString shownText;
        quellmark::testing::onNextModal([&](QWidget& box) {
            shownText = static_cast<QMessageBox&>(box).text();
            c.act(box);
        });
        QtPrompter prompter;
        EXPECT_EQ(prompter.alert(removeAlert()), c.expected) << c.name;
        EXPECT_EQ(shownText, QStringLiteral("Remove the backup of Tool?")) << c.name;
    }
}

TEST(QtPrompter, ReturnSkipsARiskyButtonPutFirst) {
    quellmark::testing::onNextModal(
        [](QWidget& box) { quellmark::testing::pressKey(box, Qt::Key_Return); });
    QtPrompter prompter;
    const Alert alert{"Erase everything?", "", {{"Erase", Role::destructive}, {"Keep"}}, {}};
    EXPECT_EQ(prompter.alert(alert), 1u);
}

TEST(QtPrompter, EntriesReturnWhatWasTypedOrNothingWhenCancelled) {
    QtPrompter prompter;

    quellmark::testing::onNextModal([](QWidget& dialog) {
        auto& field = *dialog.findChild<QLineEdit*>();
        EXPECT_EQ(field.echoMode(), QLineEdit::Password);
        quellmark::testing::typeText(field, QStringLiteral("s3cret pass"));
        quellmark::testing::pressKey(field, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.password({"Administrator password", "", "ignored"}), "s3cret pass");

    quellmark::testing::onNextModal([](QWidget& dialog) {
        auto& field = *dialog.findChild<QLineEdit*>();
        EXPECT_EQ(field.text(), QStringLiteral("My Apps"));
        field.selectAll();
        quellmark::testing::typeText(field, QStringLiteral("Studio Mac"));
        quellmark::testing::pressKey(field, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.text({"Name the list", "", "My Apps"}), "Studio Mac");

    quellmark::testing::onNextModal(
        [](QWidget& dialog) { quellmark::testing::pressKey(dialog, Qt::Key_Escape); });
    EXPECT_EQ(prompter.text({"Name the list", "", ""}), std::nullopt);
}

TEST(QtPrompter, ChoiceReturnsTheIndexEvenAmongEqualTexts) {
    QtPrompter prompter;
    quellmark::testing::onNextModal([](QWidget& dialog) {
        auto& combo = *dialog.findChild<QComboBox*>();
        EXPECT_EQ(combo.currentIndex(), 1);
        combo.setCurrentIndex(2);
        quellmark::testing::pressKey(dialog, Qt::Key_Return);
    });
    const ChoiceRequest request{"Which channel?", "", {"Stable", "Beta", "Beta"}, 1};
    EXPECT_EQ(prompter.choose(request), 2u);
}

TEST(ScriptedPrompter, AnswersInOrderAndRecordsWhatWasAsked) {
    ScriptedPrompter prompter;
    prompter.press("Remove").pressEscape().choose("Beta").enter("hunter2").cancel();

    EXPECT_EQ(prompter.alert(removeAlert()), 1u);
    EXPECT_EQ(prompter.alert(removeAlert()), 2u);
    EXPECT_EQ(prompter.choose({"Which channel?", "", {"Stable", "Beta"}, 0}), 1u);
    EXPECT_EQ(prompter.password({"Administrator password", "", ""}), "hunter2");
    EXPECT_EQ(prompter.text({"Name the list", "", ""}), std::nullopt);

    ASSERT_EQ(prompter.asked().size(), 5u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::alert);
    EXPECT_EQ(prompter.asked()[0].options, (std::vector<std::string>{"Keep", "Remove", "Cancel"}));
    EXPECT_EQ(prompter.asked()[3].kind, ScriptedPrompter::Kind::password);
    EXPECT_EQ(prompter.asked()[4].message, "Name the list");
}

// A controller that asks something unexpected, or relies on an answer a person could not give,
// must fail its test.
TEST(ScriptedPrompter, FailsTheTestOnPromptsThatDoNotMatchTheScript) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            EXPECT_EQ(prompter.alert(removeAlert()), 2u);  // unscripted: dismissed
        },
        "unexpected alert");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.pressEscape();
            prompter.alert({"Update now?", "", {{"Update"}, {"Later"}}, {}});
        },
        "cannot be dismissed");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.press("Delete");
            prompter.alert(removeAlert());
        },
        "has no button \"Delete\"");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.enter("text");
            prompter.alert(removeAlert());
        },
        "where another prompt was scripted");
    EXPECT_NONFATAL_FAILURE({ ScriptedPrompter().press("OK"); }, "never asked for");
}

}  // namespace
}  // namespace quellmark
