#include "QuellmarkCore/engine/UnattendedRunTally.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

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
