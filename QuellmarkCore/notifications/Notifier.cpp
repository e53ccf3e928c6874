#include "QuellmarkCore/notifications/Notifier.hpp"

#include <cstdint>
#include <utility>

#include "QuellmarkCore/engine/UnattendedRunTally.hpp"
#include "QuellmarkCore/history/FinishedRunClick.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/support/Uuid.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/NowCovered.hpp"

namespace quellmark {
namespace {

std::string passwordSentence(int passwords, bool mayAsk) {
    return wording::filled(mayAsk ? "%lld may need your password." : "%lld need your password.",
                           {std::int64_t{passwords}});
}

}  // namespace

std::shared_ptr<Notifier> Notifier::make(Setup setup) {
    return std::shared_ptr<Notifier>(new Notifier(std::move(setup)));
}

Notifier::Notifier(Setup setup) : setup_(std::move(setup)) {}

std::string Notifier::identifier(std::string_view suffix) {
    std::string text(kBundleIdentifier);
    text += suffix;
    return text;
}

std::string Notifier::categoryIdentifier(Category category) {
    switch (category) {
        case Category::updatesFound:
            return identifier(kUpdatesFoundCategory);
        case Category::runFinished:
            return identifier(kRunFinishedCategory);
        case Category::nowCovered:
            return identifier(kNowCoveredCategory);
    }
    return {};
}

std::vector<UserNotificationCategory> Notifier::categories() {
    const UserNotificationAction updateAll{identifier(kUpdateAllAction), tr("Update All"), false};
    const UserNotificationAction later{identifier(kLaterAction), tr("Later"), false};
    const UserNotificationAction open{identifier(kOpenAction), tr("Open Quellmark"), true};
    return {
        {categoryIdentifier(Category::updatesFound), {updateAll, later}},
        {categoryIdentifier(Category::runFinished), {open}},
        {categoryIdentifier(Category::nowCovered), {open}},
    };
}

void Notifier::registerCategories() {
    if (!setup_.center) {
        return;
    }
    std::weak_ptr<Notifier> weak = weak_from_this();
    setup_.center->setResponseHandler(
        [weak](UserNotificationResponse response, std::function<void()> done) {
            if (const auto notifier = weak.lock()) {
                notifier->didReceive(std::move(response), std::move(done));
            } else if (done) {
                done();
            }
        });
    setup_.center->setCategories(categories());
}

Notifier::Content Notifier::updatesFound(int total, int passwords, bool mayAsk) {
    const std::string count = Copy::updates(total);
    std::string body = passwords == 0
                           ? wording::filled("%@ ready.", {count})
                           : wording::filled(mayAsk ? "%@ ready, %lld may need your password."
                                                    : "%@ ready, %lld need your password.",
                                             {count, std::int64_t{passwords}});
    return {Category::updatesFound, tr("Updates available"), std::move(body), {}};
}

Notifier::Content Notifier::securityUpdatesFound(const std::string& names, int total, int passwords,
                                                 bool mayAsk) {
    std::string body =
        wording::filled("Security updates are available for %@. %lld updates are waiting.",
                        {names, std::int64_t{total}});
    if (passwords >= 1) {
        body += " ";
        body += passwordSentence(passwords, mayAsk);
    }
    return {Category::updatesFound, tr("Security update available"), std::move(body), {}};
}

std::optional<Notifier::Content> Notifier::nowCovered(const std::vector<std::string>& names) {
    std::optional<std::string> body = NowCovered::notificationBody(names);
    if (!body) {
        return std::nullopt;
    }
    return Content{Category::nowCovered, NowCovered::title(), std::move(*body), {}};
}

Notifier::Content Notifier::runFinished(const UnattendedRunTally& tally,
                                        const std::optional<std::string>& showing,
                                        bool leadsToHistory) {
    Content content{std::nullopt, tally.notificationTitle(), tally.notificationBody(), {}};
    if (showing) {
        content.userInfo.emplace(kFailedAppKey, *showing);
    }
    if (leadsToHistory) {
        content.userInfo.emplace(kAutomaticHistoryKey, "1");
    }
    // Without anything for the person to do, the notification carries no button.
    if (tally.asksForThePerson()) {
        content.category = Category::runFinished;
    }
    return content;
}

std::optional<Notifier::Content> Notifier::nothingToRun(int offered) {
    if (offered < 1) {
        return std::nullopt;
    }
    return Content{Category::runFinished,
                   tr("Nothing to install"),
                   wording::filled("%@ waiting, none of which can be installed without you. "
                                   "Open Quellmark to see why.",
                                   {Copy::updates(offered)}),
                   {}};
}

Notifier::Content Notifier::homebrewAppsWaiting(int count) {
    return {
        Category::runFinished,
        tr("Homebrew apps are waiting"),
        wording::filled("%lld Homebrew-managed apps are waiting. Open Quellmark to update them.",
                        {std::int64_t{count}}),
        {}};
}

void Notifier::postUpdatesFound(int total, int passwords, bool mayAsk) const {
    post(updatesFound(total, passwords, mayAsk));
}

void Notifier::postSecurityUpdatesFound(const std::string& names, int total, int passwords,
                                        bool mayAsk) const {
    post(securityUpdatesFound(names, total, passwords, mayAsk));
}

void Notifier::postNowCovered(const std::vector<std::string>& names) const {
    post(nowCovered(names));
}

void Notifier::postRunFinished(const UnattendedRunTally& tally,
                               const std::optional<std::string>& showing,
                               bool leadsToHistory) const {
    post(runFinished(tally, showing, leadsToHistory));
}

void Notifier::postNothingToRun(int offered) const {
    post(nothingToRun(offered));
}

void Notifier::postHomebrewAppsWaiting(int count) const {
    post(homebrewAppsWaiting(count));
}

void Notifier::post(const std::optional<Content>& content) const {
    if (!content || !setup_.center) {
        return;
    }
    // Read at the moment of posting, so a switch saved a moment ago applies.
    if (!UpdatePreferences::load(setup_.preferencesFile).notificationsEnabled) {
        return;
    }
    std::weak_ptr<UserNotificationCenter> weakCenter = setup_.center;
    setup_.center->requestAuthorization([weakCenter, content = *content](bool granted) {
        const auto center = weakCenter.lock();
        if (!granted || !center) {
            return;
        }
        UserNotificationRequest request;
        request.identifier = Uuid::random().string();
        request.title = content.title;
        request.body = content.body;
        request.userInfo = content.userInfo;
        if (content.category) {
            request.categoryIdentifier = categoryIdentifier(*content.category);
        }
        center->add(std::move(request));
    });
}

std::optional<Notifier::Request> Notifier::requestFor(std::string_view actionIdentifier,
                                                      const UserNotificationPayload& payload) {
    if (actionIdentifier == identifier(kUpdateAllAction)) {
        return Request::updateAll();
    }
    if (actionIdentifier == identifier(kLaterAction) ||
        actionIdentifier == kDismissNotificationAction) {
        return std::nullopt;
    }
    // A click on the notification itself, or Open Quellmark.
    std::optional<std::string> failedApp;
    if (const auto found = payload.find(std::string(kFailedAppKey)); found != payload.end()) {
        failedApp = found->second;
    }
    const bool leadsToHistory = payload.contains(std::string(kAutomaticHistoryKey));
    const bool pressedOpen = actionIdentifier == identifier(kOpenAction);
    const FinishedRunClick click =
        FinishedRunClick::destination(failedApp, leadsToHistory, pressedOpen);
    switch (click.kind) {
        case FinishedRunClick::Kind::failure:
            return Request::showFailure(click.failedApp);
        case FinishedRunClick::Kind::automaticHistory:
            return Request::showAutomaticHistory();
        case FinishedRunClick::Kind::updates:
            return Request::openUpdates();
    }
    return Request::openUpdates();
}

void Notifier::didReceive(UserNotificationResponse response, std::function<void()> done) {
    std::weak_ptr<Notifier> weak = weak_from_this();
    setup_.mainQueue->post([weak, response = std::move(response), done = std::move(done)] {
        if (const auto notifier = weak.lock()) {
            if (auto request = requestFor(response.actionIdentifier, response.userInfo)) {
                notifier->deliver(std::move(*request));
            }
        }
        if (done) {
            done();
        }
    });
}

void Notifier::deliver(Request request) {
    if (onRequest_) {
        onRequest_(request);
    } else {
        pending_ = std::move(request);
    }
}

void Notifier::setOnRequest(std::function<void(const Request&)> handler) {
    onRequest_ = std::move(handler);
    if (onRequest_ && pending_) {
        // Taken out first, so a handler that delivers again does not see it twice.
        const Request request = *std::exchange(pending_, std::nullopt);
        onRequest_(request);
    }
}

}  // namespace quellmark
