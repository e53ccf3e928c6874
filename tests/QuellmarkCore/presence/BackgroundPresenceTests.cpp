// What run-only-while-open switches off, the login item's note and the update count's text.
#include "QuellmarkCore/presence/BackgroundPresence.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using Action = BackgroundPresenceAction;
using Status = BackgroundServiceStatus;

TEST(BackgroundPresenceTests, RunOnlyWhileOpenRemovesWhatIsThere) {
    using background_presence_policy::actions;
    struct Case {
        bool foregroundOnly;
        BackgroundPresenceState state;
        std::vector<Action> expected;
    } cases[] = {
        {false, {true, Status::enabled}, {}},
        {true, {true, Status::enabled}, {Action::removeMenuBar, Action::removeLoginItem}},
        {true, {true, Status::requiresApproval}, {Action::removeMenuBar, Action::removeLoginItem}},
        {true, {false, Status::requiresApproval}, {Action::removeLoginItem}},
        {true, {true, Status::notRegistered}, {Action::removeMenuBar}},
        {true, {false, Status::notFound}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(actions(c.foregroundOnly, c.state), c.expected)
            << c.foregroundOnly << " " << c.state.menuBar << " " << static_cast<int>(c.state.loginItem);
    }
}

TEST(BackgroundPresenceTests, KeptOnMessageOnlyForALoginItemThatStayed) {
    using background_presence_policy::keptOnMessage;
    EXPECT_EQ(keptOnMessage({}), std::nullopt);
    const std::vector<Action> menuBar{Action::removeMenuBar};
    EXPECT_EQ(keptOnMessage(menuBar), std::nullopt);
    const std::vector<Action> both{Action::removeMenuBar, Action::removeLoginItem};
    EXPECT_EQ(keptOnMessage(both),
              "Quellmark is set to run only while it is open, but macOS kept its login item, so it "
              "may still open when you log in. In System Settings, open General, then Login Items "
              "& Extensions, and remove Quellmark from Open at Login.");

    EXPECT_TRUE(background_service_removal::isRegistered(Status::requiresApproval));
    EXPECT_FALSE(background_service_removal::isRegistered(Status::notFound));
    EXPECT_TRUE(background_service_removal::keptOn(Status::enabled));
    EXPECT_FALSE(background_service_removal::keptOn(Status::requiresApproval));
}

TEST(BackgroundPresenceTests, LoginItemStateAndNote) {
    using login_item_state::note;
    using Note = LoginItemNote;
    using State = LoginItemState;
    EXPECT_EQ(login_item_state::fromStatus(Status::enabled), State::on);
    EXPECT_EQ(login_item_state::fromStatus(Status::requiresApproval), State::waitingForApproval);
    EXPECT_EQ(login_item_state::fromStatus(Status::notRegistered), State::off);
    EXPECT_EQ(login_item_state::fromStatus(Status::notFound), State::off);
    EXPECT_TRUE(login_item_state::opensAtLogin(State::on));
    EXPECT_FALSE(login_item_state::opensAtLogin(State::waitingForApproval));

    struct Case {
        State state;
        std::optional<LoginItemRequest> request;
        std::optional<Note> expected;
    } cases[] = {
        {State::off, LoginItemRequest{true, State::off}, Note::notAdded},
        {State::on, LoginItemRequest{false, State::on}, Note::keptOn},
        {State::waitingForApproval, LoginItemRequest{false, State::waitingForApproval},
         Note::keptOn},
        {State::waitingForApproval, LoginItemRequest{true, State::waitingForApproval},
         Note::waitingForApproval},
        {State::waitingForApproval, std::nullopt, Note::waitingForApproval},
        {State::on, std::nullopt, std::nullopt},
        {State::off, LoginItemRequest{false, State::off}, std::nullopt},
        // The state moved since the request: as if there were none.
        {State::off, LoginItemRequest{true, State::on}, std::nullopt},
        {State::on, LoginItemRequest{false, State::off}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(note(c.state, c.request), c.expected)
            << static_cast<int>(c.state) << " " << c.request.has_value();
    }
}

TEST(BackgroundPresenceTests, UpdateBadgeLabelIsNeverZero) {
    EXPECT_EQ(update_badge::label(0), std::nullopt);
    EXPECT_EQ(update_badge::label(-3), std::nullopt);
    EXPECT_EQ(update_badge::label(1), "1");
    EXPECT_EQ(update_badge::label(12345), "12345");
    EXPECT_TRUE(promptless_install_policy::installsWithoutAsking(true));
    EXPECT_FALSE(promptless_install_policy::installsWithoutAsking(false));
}

}  // namespace
}  // namespace quellmark
