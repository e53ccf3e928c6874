#include "QuellmarkCore/engine/UnattendedRunTally.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

namespace {

enum class TallyColumn { installed, waiting, skipped, failed, installsWhenQuit };

TallyColumn columnOf(const AppUpdateState* state) {
    using Kind = AppUpdateState::Kind;
    if (state == nullptr) {
        return TallyColumn::skipped;
    }
    switch (state->kind) {
        case Kind::installed:
            return TallyColumn::installed;
        case Kind::waitingOnDecision:
        case Kind::waitingOnIdentifierDecision:
        case Kind::queuedForReview:
        case Kind::waitingOnInstaller:
        case Kind::waitingOnHandoffApproval:
            return TallyColumn::waiting;
        case Kind::failed:
            return state->canOpenInstaller ? TallyColumn::waiting : TallyColumn::failed;
        case Kind::skipped:
            switch (state->skipReason) {
                case AppUpdateState::SkipReason::stillOpen:
                case AppUpdateState::SkipReason::waitsForYou:
                    return TallyColumn::waiting;
                case AppUpdateState::SkipReason::installsOnQuit:
                    return TallyColumn::installsWhenQuit;
                case AppUpdateState::SkipReason::other:
                    return TallyColumn::skipped;
            }
            return TallyColumn::skipped;
        default:
            return TallyColumn::skipped;
    }
}

const AppUpdateState* stateOf(const AppUpdateStates& states, const std::string& id) {
    const auto found = states.find(id);
    return found == states.end() ? nullptr : &found->second;
}

}  // namespace

UnattendedRunTally UnattendedRunTally::count(const std::set<std::string>& tried,
                                             const AppUpdateStates& states,
                                             std::int64_t leftForPerson) {
    UnattendedRunTally tally;
    tally.waiting = leftForPerson;
    for (const auto& id : tried) {
        switch (columnOf(stateOf(states, id))) {
            case TallyColumn::installed:
                ++tally.installed;
                break;
            case TallyColumn::waiting:
                ++tally.waiting;
                break;
            case TallyColumn::skipped:
                ++tally.skipped;
                break;
            case TallyColumn::failed:
                ++tally.failed;
                break;
            case TallyColumn::installsWhenQuit:
                ++tally.installsWhenQuit;
                break;
        }
    }
    return tally;
}

std::set<std::string> UnattendedRunTally::failedIDs(const std::set<std::string>& tried,
                                                    const AppUpdateStates& states) {
    std::set<std::string> failed;
    for (const auto& id : tried) {
        if (columnOf(stateOf(states, id)) == TallyColumn::failed) {
            failed.insert(id);
        }
    }
    return failed;
}

bool UnattendedRunTally::hasSettled(const AppUpdateState* state) {
    using Kind = AppUpdateState::Kind;
    if (state == nullptr) {
        return true;
    }
    switch (state->kind) {
        case Kind::waitingOnDecision:
        case Kind::waitingOnIdentifierDecision:
        case Kind::queuedForReview:
        case Kind::installed:
        case Kind::installedUnchanged:
        case Kind::skipped:
        case Kind::failed:
        case Kind::waitingOnInstaller:
        case Kind::waitingOnHandoffApproval:
        case Kind::cancelled:
            return true;
        default:
            return false;
    }
}

bool UnattendedRunTally::postsFinishedNotification(bool scheduled, bool quiet,
                                                   bool somethingUnannounced,
                                                   bool failureUnannounced) const {
    if (isEmpty()) {
        return false;
    }
    if (!scheduled) {
        return true;
    }
    if (quiet) {
        return false;
    }
    if (installed > 0 || (failed > 0 && failureUnannounced)) {
        return true;
    }
    return somethingUnannounced;
}

bool UnattendedRunTally::isEmpty() const noexcept {
    return installed == 0 && waiting == 0 && skipped == 0 && failed == 0 && installsWhenQuit == 0 &&
           waitingOut == 0;
}

std::vector<std::string> UnattendedRunTally::summaryParts() const {
    const auto part = [](std::string_view english, std::int64_t count) {
        return wording::filled(english, {count});
    };
    const std::string waitingOutPart =
        part("%lld updates are waiting before they install automatically", waitingOut);
    if (waitingOut > 0 && installed == 0 && waiting == 0 && skipped == 0 && failed == 0 &&
        installsWhenQuit == 0) {
        return {waitingOutPart};
    }
    std::vector<std::string> parts{part("%lld updated", installed)};
    if (waiting > 0) {
        parts.push_back(part("%lld need you", waiting));
    }
    if (skipped > 0) {
        parts.push_back(part("%lld skipped", skipped));
    }
    if (failed > 0) {
        parts.push_back(part("%lld failed", failed));
    }
    if (installsWhenQuit > 0) {
        parts.push_back(part("%lld install when you quit them", installsWhenQuit));
    }
    if (waitingOut > 0) {
        parts.push_back(waitingOutPart);
    }
    return parts;
}

std::string UnattendedRunTally::notificationBody() const {
    std::string body;
    for (const std::string& part : summaryParts()) {
        if (!body.empty()) {
            body += ", ";
        }
        body += part;
    }
    return body + ".";
}

std::string UnattendedRunTally::notificationTitle() const {
    if (installed >= 1) {
        return tr("Updates installed");
    }
    if (waiting >= 1) {
        return tr("Updates need you");
    }
    if (failed >= 1) {
        return tr("Updates failed");
    }
    if (installsWhenQuit >= 1) {
        return tr("Updates install when you quit apps");
    }
    return tr("Nothing installed");
}

}  // namespace quellmark
