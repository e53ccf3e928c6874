// The notifier over a recording notification centre and a real preferences file: what each post
// shows and carries, its guards, the switch read at the moment of posting, the permission, the
// categories, and responses turned into requests that wait for the application's handler.
#include "QuellmarkCore/notifications/Notifier.hpp"

#include "QuellmarkCore/engine/UnattendedRunTally.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/support/Uuid.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using Request = Notifier::Request;
using Category = Notifier::Category;

// A notification centre that records and answers the permission with a fixed verdict, later:
// `answerPermissions` plays the service's own queue.
class RecordingCenter final : public UserNotificationCenter {
  public:
    void setCategories(std::vector<UserNotificationCategory> categories) override {
        registered.push_back(std::move(categories));
    }
    void setResponseHandler(
        std::function<void(UserNotificationResponse, std::function<void()>)> handler) override {
        respond = std::move(handler);
    }
    void requestAuthorization(std::function<void(bool)> answer) override {
        ++permissionAsks;
        unanswered.push_back(std::move(answer));
    }
    void add(UserNotificationRequest request) override { added.push_back(std::move(request)); }

    void answerPermissions() {
        for (auto& answer : std::exchange(unanswered, {})) {
            answer(granted);
        }
    }

    bool granted = true;
    int permissionAsks = 0;
    std::vector<std::function<void(bool)>> unanswered;
    std::vector<std::vector<UserNotificationCategory>> registered;
    std::vector<UserNotificationRequest> added;
    std::function<void(UserNotificationResponse, std::function<void()>)> respond;
};

struct NotifierRig {
    testing::TempDir dir;
    std::shared_ptr<RecordingCenter> center = std::make_shared<RecordingCenter>();
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<Notifier> notifier = Notifier::make({center, dir / "preferences.json", queue});

    void setNotificationsEnabled(bool on) {
        UpdatePreferences::update(dir / "preferences.json",
                                  [on](UpdatePreferences& p) { p.notificationsEnabled = on; });
    }
    // Posts, lets the service answer, and returns what it was handed.
    std::vector<UserNotificationRequest> posting(const std::function<void(Notifier&)>& post) {
        center->added.clear();
        post(*notifier);
        center->answerPermissions();
        return center->added;
    }
};

std::string notifierId(std::string_view suffix) {
    return "com.quellmark.Quellmark" + std::string(suffix);
}

TEST(NotifierTests, EachNotificationHasItsTitleBodyCategoryAndPayload) {
    const UnattendedRunTally installedAndFailed{.installed = 2, .failed = 1};
    const UnattendedRunTally onlySkipped{.skipped = 3};
    const UnattendedRunTally onlyWaitingOut{.waitingOut = 4};
    const UnattendedRunTally everything{1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        std::optional<Notifier::Content> content;
        Notifier::Content expected;
    };
    const Case cases[] = {
        {"updates, one, no password",
         Notifier::updatesFound(1, 0, false),
         {Category::updatesFound, "Updates available", "1 update ready.", {}}},
        {"updates, two passwords, not hedged",
         Notifier::updatesFound(5, 2, false),
         {Category::updatesFound,
          "Updates available",
          "5 updates ready, 2 need your password.",
          {}}},
        {"updates, two passwords, hedged",
         Notifier::updatesFound(5, 2, true),
         {Category::updatesFound,
          "Updates available",
          "5 updates ready, 2 may need your password.",
          {}}},
        {"security, no password",
         Notifier::securityUpdatesFound("Tessel and Arbor", 3, 0, true),
         {Category::updatesFound,
          "Security update available",
          "Security updates are available for Tessel and Arbor. 3 updates are waiting.",
          {}}},
        {"security, one password",
         Notifier::securityUpdatesFound("Tessel", 3, 1, false),
         {Category::updatesFound,
          "Security update available",
          "Security updates are available for Tessel. 3 updates are waiting. "
          "1 need your password.",
          {}}},
        {"now covered, one",
         Notifier::nowCovered({"Tessel"}),
         {Category::nowCovered, "Now covered", "Tessel can now be updated by Quellmark.", {}}},
        {"now covered, two",
         Notifier::nowCovered({"Tessel", "Arbor"}),
         {Category::nowCovered,
          "Now covered",
          "Tessel and Arbor can now be updated by Quellmark.",
          {}}},
        {"now covered, five",
         Notifier::nowCovered({"Tessel", "Arbor", "C", "D", "E"}),
         {Category::nowCovered,
          "Now covered",
          "Tessel, Arbor and 3 more can now be updated by Quellmark.",
          {}}},
        {"run with a failure, shown on click",
         Notifier::runFinished(installedAndFailed, "com.example.arbor", true),
         {Category::runFinished,
          "Updates installed",
          "2 updated, 1 failed.",
          {{"failedApp", "com.example.arbor"}, {"automaticHistory", "1"}}}},
        {"run that asks nothing of the person: no category, so no button",
         Notifier::runFinished(onlySkipped, std::nullopt, false),
         {std::nullopt, "Nothing installed", "0 updated, 3 skipped.", {}}},
        {"run only waiting out a cooldown",
         Notifier::runFinished(onlyWaitingOut, std::nullopt, true),
         {std::nullopt,
          "Nothing installed",
          "4 updates are waiting before they install automatically.",
          {{"automaticHistory", "1"}}}},
        {"run counting every column",
         Notifier::runFinished(everything, std::nullopt, false),
         {Category::runFinished,
          "Updates installed",
          "1 updated, 2 need you, 3 skipped, 4 failed, 5 install when you quit them, "
          "6 updates are waiting before they install automatically.",
          {}}},
        {"run titles: waiting",
         Notifier::runFinished({.waiting = 1}, std::nullopt, false),
         {Category::runFinished, "Updates need you", "0 updated, 1 need you.", {}}},
        {"run titles: failed",
         Notifier::runFinished({.failed = 2}, std::nullopt, false),
         {Category::runFinished, "Updates failed", "0 updated, 2 failed.", {}}},
        {"run titles: installs when quit",
         Notifier::runFinished({.installsWhenQuit = 1}, std::nullopt, false),
         {std::nullopt,
          "Updates install when you quit apps",
          "0 updated, 1 install when you quit them.",
          {}}},
        {"nothing to run",
         Notifier::nothingToRun(1),
         {Category::runFinished,
          "Nothing to install",
          "1 update waiting, none of which can be installed without you. Open Quellmark to see "
          "why.",
          {}}},
        {"Homebrew apps, none still posts",
         Notifier::homebrewAppsWaiting(0),
         {Category::runFinished,
          "Homebrew apps are waiting",
          "0 Homebrew-managed apps are waiting. Open Quellmark to update them.",
          {}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.content.has_value()) << c.what;
        EXPECT_EQ(c.content->category, c.expected.category) << c.what;
        EXPECT_EQ(c.content->title, c.expected.title) << c.what;
        EXPECT_EQ(c.content->body, c.expected.body) << c.what;
        EXPECT_EQ(c.content->userInfo, c.expected.userInfo) << c.what;
    }
    EXPECT_FALSE(Notifier::nowCovered({}).has_value());
    EXPECT_FALSE(Notifier::nothingToRun(0).has_value());
}

TEST(NotifierTests, PostsCarryTheCategoryIdentifierAndANewIdentifierEachTime) {
    NotifierRig rig;
    const auto added = rig.posting([](Notifier& n) {
        n.postUpdatesFound(2, 0, false);
        n.postUpdatesFound(2, 0, false);
        n.postRunFinished({.skipped = 1}, std::nullopt, false);
        n.postNowCovered({"Tessel"});
        n.postHomebrewAppsWaiting(0);
    });
    ASSERT_EQ(added.size(), 5u);
    EXPECT_EQ(added[0].title, "Updates available");
    EXPECT_EQ(added[0].categoryIdentifier, notifierId(".updates-found"));
    EXPECT_EQ(added[1].body, added[0].body);
    EXPECT_NE(added[1].identifier, added[0].identifier)
        << "the same texts twice: two notifications";
    for (const auto& request : added) {
        EXPECT_TRUE(Uuid::parse(request.identifier).has_value()) << request.identifier;
    }
    EXPECT_EQ(added[2].categoryIdentifier, std::nullopt);
    EXPECT_EQ(added[3].categoryIdentifier, notifierId(".now-covered"));
    EXPECT_EQ(added[4].categoryIdentifier, notifierId(".run-finished"));
}

TEST(NotifierTests, OwnGuardsStopBeforeThePermissionIsAsked) {
    NotifierRig rig;
    const auto added = rig.posting([](Notifier& n) {
        n.postNowCovered({});
        n.postNothingToRun(0);
        n.postNothingToRun(-3);
    });
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(rig.center->permissionAsks, 0);
}

TEST(NotifierTests, TheSwitchIsReadFromTheFileAtEveryPost) {
    NotifierRig rig;
    EXPECT_EQ(rig.posting([](Notifier& n) { n.postUpdatesFound(1, 0, false); }).size(), 1u)
        << "no file: the defaults, which allow notifications";

    rig.setNotificationsEnabled(false);
    const auto whileOff = rig.posting([](Notifier& n) {
        n.postUpdatesFound(1, 0, false);
        n.postSecurityUpdatesFound("Tessel", 1, 0, false);
        n.postNowCovered({"Tessel"});
        n.postRunFinished({.failed = 1}, "com.example.tessel", false);
        n.postNothingToRun(2);
        n.postHomebrewAppsWaiting(1);
    });
    EXPECT_TRUE(whileOff.empty());
    EXPECT_EQ(rig.center->permissionAsks, 1) << "switched off: not even the permission is asked";

    rig.setNotificationsEnabled(true);
    EXPECT_EQ(rig.posting([](Notifier& n) { n.postHomebrewAppsWaiting(1); }).size(), 1u)
        << "a change saved a moment earlier applies";

    rig.dir.write("preferences.json", "{ not json");
    EXPECT_EQ(rig.posting([](Notifier& n) { n.postHomebrewAppsWaiting(1); }).size(), 1u)
        << "an unreadable file: the defaults decide";
}

TEST(NotifierTests, ARefusedPermissionDropsThePostAndEveryPostAsksAgain) {
    NotifierRig rig;
    rig.center->granted = false;
    EXPECT_TRUE(rig.posting([](Notifier& n) { n.postUpdatesFound(3, 0, false); }).empty());
    rig.center->granted = true;
    EXPECT_EQ(rig.posting([](Notifier& n) { n.postUpdatesFound(3, 0, false); }).size(), 1u);
    EXPECT_EQ(rig.center->permissionAsks, 2);

    rig.notifier->postUpdatesFound(3, 0, false);
    rig.notifier.reset();
    rig.center->answerPermissions();
    EXPECT_EQ(rig.center->added.size(), 2u) << "a post keeps nothing of the notifier";
}

TEST(NotifierTests, RegistersThreeCategoriesWithTheirButtons) {
    NotifierRig rig;
    rig.notifier->registerCategories();
    ASSERT_EQ(rig.center->registered.size(), 1u);
    const UserNotificationAction updateAll{notifierId(".update-all"), "Update All", false};
    const UserNotificationAction later{notifierId(".later"), "Later", false};
    const UserNotificationAction open{notifierId(".open"), "Open Quellmark", true};
    EXPECT_EQ(rig.center->registered[0], (std::vector<UserNotificationCategory>{
                                             {notifierId(".updates-found"), {updateAll, later}},
                                             {notifierId(".run-finished"), {open}},
                                             {notifierId(".now-covered"), {open}},
                                         }));
    EXPECT_TRUE(rig.center->respond) << "registering makes the notifier the response handler";
}

TEST(NotifierTests, ResponsesBecomeRequests) {
    const UserNotificationPayload both{{"failedApp", "com.example.tessel"},
                                       {"automaticHistory", "1"}};
    const UserNotificationPayload history{{"automaticHistory", "anything"}};
    const std::string click(kDefaultNotificationAction);
    struct Case {
        const char* what;
        std::string action;
        UserNotificationPayload payload;
        std::optional<Request> expected;
    };
    const Case cases[] = {
        {"Update All", notifierId(".update-all"), {}, Request::updateAll()},
        {"Update All wins over a payload", notifierId(".update-all"), both, Request::updateAll()},
        {"Later", notifierId(".later"), {}, std::nullopt},
        {"dismissed", std::string(kDismissNotificationAction), both, std::nullopt},
        {"click without payload", click, {}, Request::openUpdates()},
        {"Open without payload", notifierId(".open"), {}, Request::openUpdates()},
        {"click with a failed app and the history", click, both,
         Request::showFailure("com.example.tessel")},
        {"Open with a failed app", notifierId(".open"), both,
         Request::showFailure("com.example.tessel")},
        {"click with the history only", click, history, Request::showAutomaticHistory()},
        {"Open with the history only", notifierId(".open"), history, Request::openUpdates()},
        {"an unknown action counts as a click", "com.example.other", history,
         Request::showAutomaticHistory()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Notifier::requestFor(c.action, c.payload), c.expected) << c.what;
    }
}

TEST(NotifierTests, EarlyResponsesWaitOnlyTheLatestThenGoStraightToTheHandler) {
    NotifierRig rig;
    rig.notifier->registerCategories();
    int done = 0;
    const auto respond = [&](std::string action, UserNotificationPayload payload) {
        rig.center->respond({std::move(action), std::move(payload)}, [&done] { ++done; });
    };
    respond(std::string(kDefaultNotificationAction), {{"failedApp", "com.example.first"}});
    respond(notifierId(".update-all"), {});
    EXPECT_EQ(done, 0) << "decided on the main queue, not on the caller's thread";
    rig.queue->runUntilIdle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(rig.notifier->pending(), Request::updateAll()) << "the second replaced the first";

    std::vector<Request> handled;
    rig.notifier->setOnRequest([&](const Request& r) { handled.push_back(r); });
    EXPECT_EQ(handled, std::vector<Request>{Request::updateAll()});
    EXPECT_FALSE(rig.notifier->pending().has_value());

    respond(notifierId(".later"), {});
    respond(notifierId(".open"), {{"automaticHistory", "1"}});
    rig.queue->runUntilIdle();
    EXPECT_EQ(handled, (std::vector<Request>{Request::updateAll(), Request::openUpdates()}));
    EXPECT_FALSE(rig.notifier->pending().has_value());
    EXPECT_EQ(done, 4);
}

}  // namespace
}  // namespace quellmark
