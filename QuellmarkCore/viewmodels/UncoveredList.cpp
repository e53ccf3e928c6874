#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include <algorithm>
#include <variant>

namespace quellmark {
namespace {

using Status = UncoveredList::Status;

constexpr std::string_view unidentifiedPrefix = "quellmark.unidentified.";

bool isSystemAppID(std::string_view id) {
    constexpr std::string_view prefix = "com.apple.";
    return id.size() >= prefix.size() &&
           std::ranges::equal(id.substr(0, prefix.size()), prefix, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

/// A turned-off Homebrew source knows a version for the application.
bool homebrewWouldCover(const Status& status) {
    if (!status.sourceReports) {
        return false;
    }
    return std::ranges::any_of(*status.sourceReports, [](const SourceReport& report) {
        if (report.channel != UpdateChannel::homebrew) {
            return false;
        }
        const auto* off = std::get_if<SourceReport::Outcome::TurnedOff>(&report.outcome.value);
        return off != nullptr && off->version && !off->version->empty();
    });
}

template <class Keep>
std::vector<Status> uncoveredKept(const std::vector<Status>& statuses, Keep&& keep) {
    std::vector<Status> out;
    for (const Status& status : statuses) {
        if (keep(status)) {
            out.push_back(status);
        }
    }
    return out;
}

std::optional<std::string> uncoveredRowLine(const Status& status, bool applies,
                                            std::string_view sentence) {
    if (status.kind != Status::Kind::uncovered || !applies) {
        return std::nullopt;
    }
    return AppListModel::versionFirst(tr(sentence), status.app.shortVersion);
}

}  // namespace

bool UncoveredList::isListed(const Status& status, const Ignored& ignoring) {
    return status.kind == Status::Kind::uncovered && !ignoring.contains(status.app.id) &&
           !isSystemAppID(status.app.id);
}

std::vector<Status> UncoveredList::visible(const std::vector<Status>& statuses,
                                           const Ignored& ignoring) {
    return uncoveredKept(statuses,
                         [&](const Status& status) { return isListed(status, ignoring); });
}

std::vector<Status> UncoveredList::requestable(const std::vector<Status>& statuses,
                                               const Ignored& ignoring) {
    return uncoveredKept(statuses, [&](const Status& status) {
        return isListed(status, ignoring) && !homebrewWouldCover(status);
    });
}

std::vector<Status> UncoveredList::carriedInBulk(const std::vector<Status>& among) {
    return uncoveredKept(among,
                         [](const Status& status) { return !status.app.hasNoSigningIdentity; });
}

std::vector<Status> UncoveredList::leftOutOfBulk(const std::vector<Status>& among) {
    return uncoveredKept(among,
                         [](const Status& status) { return status.app.hasNoSigningIdentity; });
}

std::vector<Status> UncoveredList::requestableInBulk(const std::vector<Status>& statuses,
                                                     const Ignored& ignoring) {
    return carriedInBulk(requestable(statuses, ignoring));
}

std::vector<Status> UncoveredList::leftOutOfBulk(const std::vector<Status>& statuses,
                                                 const Ignored& ignoring) {
    return leftOutOfBulk(requestable(statuses, ignoring));
}

std::optional<std::string> UncoveredList::leftOutOfBulkNote(std::int64_t count) {
    if (count < 1) {
        return std::nullopt;
    }
    if (count == 1) {
        return tr("1 app nobody signed is left out. Request it from its own row.");
    }
    return wording::filled("%lld apps nobody signed are left out. Request each from its own row.",
                           {count});
}

std::optional<std::string> UncoveredList::unidentifiedRowLine(const Status& status) {
    return uncoveredRowLine(status, status.app.id.starts_with(unidentifiedPrefix),
                            "No bundle ID in this copy");
}

std::optional<std::string> UncoveredList::unsignedRowLine(const Status& status) {
    return uncoveredRowLine(status, status.app.hasNoSigningIdentity,
                            "Not signed by a developer. Request coverage from this row's menu");
}

std::string UncoveredList::noBundleIDMenuTitle() {
    return tr("This Copy Has No Bundle ID");
}

}  // namespace quellmark
