#include "QuellmarkCore/viewmodels/AppRowModel.hpp"

#include <variant>

#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/viewmodels/AppListOrder.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/ManagedNewestVersionRows.hpp"
#include "QuellmarkCore/viewmodels/StoreHeldBack.hpp"
#include "QuellmarkCore/viewmodels/VeskTag.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;
using StateKind = AppUpdateState::Kind;

constexpr const char* checkingText = "Checking\u2026";
constexpr const char* unknownVersion = "an unknown version";

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

std::string managedPart(const ScanResult::StoredStatus& status) {
    if (status.managedBy) {
        if (status.managedBy->isDiscontinued()) {
            return "no longer updated by its developer";
        }
    }
    if (auto line = StoreHeldBack::rowLine(status)) {
        return *line;
    }
    if (auto line = ManagedNewestVersion::rowLine(status)) {
        return *line;
    }
    return "managed by " +
           (status.managedBy ? status.managedBy->updaterName() : std::string("the App Store"));
}

std::string statusPart(const ScanResult::StoredStatus& status, const AppRowFacts& facts,
                       std::vector<std::string>& extra) {
    if (auto failure = AppListModel::failureSubtitle(status)) {
        return *failure;
    }
    const std::string version =
        status.app.shortVersion.empty() ? std::string(unknownVersion) : status.app.shortVersion;
    switch (status.kind) {
        case Kind::upToDate:
            if (auto announced = AnnouncedUpgrade::spokenLine(status.announcementRow())) {
                extra.push_back(*announced);
            }
            return "up to date, " + version;
        case Kind::updateAvailable: {
            if (!status.update) {
                return version + " to a newer version";
            }
            const auto step = status.update->spokenVersionTransition();
            return (step.from.empty() ? version : step.from) + " to " + step.to;
        }
        case Kind::managed:
            return managedPart(status);
        case Kind::selfUpdating:
            return "updates itself";
        case Kind::checkFailed:
            return status.errorDescription.value_or("the last update check failed");
        case Kind::uncovered:
            return facts.requestLine.value_or("no source yet");
    }
    return {};
}

}  // namespace

AppRowModel::StatusLine AppRowModel::statusLine(const Row& status, const AppRowFacts& facts,
                                                const UpdatePreferences& preferences) {
    StatusLine line;
    if (facts.rescan) {
        if (std::holds_alternative<SingleAppRescan::RowLine::Checking>(facts.rescan->value)) {
            line.kind = StatusLine::Kind::checking;
            line.text = checkingText;
            return line;
        }
        const auto& note = std::get<SingleAppRescan::RowLine::Unanswered>(facts.rescan->value).note;
        if (!note.empty()) {
            line.kind = StatusLine::Kind::unanswered;
            line.text = note;
            line.help = note + unansweredHelpTail;
            line.warns = true;
            return line;
        }
    }
    if (facts.digestItem) {
        line.kind = StatusLine::Kind::digest;
        return line;
    }
    std::optional<std::string> hold = facts.holdNote;
    if (!hold) {
        if (const auto pin = preferences.pin(status.app)) {
            hold = pin->rowLine(std::nullopt);
        }
    }
    if (const auto resting =
            AppListModel::restingLine(status, hold, facts.requestLine, facts.onMajorVersions)) {
        line.kind = StatusLine::Kind::resting;
        line.text = AppListOrder::line(resting->text, facts.lastUpdated).value_or(resting->text);
        line.warns = resting->warns;
        line.help = resting->help.value_or(line.text);
        return line;
    }
    if (status.update) {
        const auto step = status.update->versionTransition();
        line.kind = StatusLine::Kind::transition;
        line.from = step.from;
        line.to = step.to;
        line.sizeBytes = knownSize(status.update->release.fileSizeBytes);
        if (line.sizeBytes) {
            line.note = facts.lastUpdated;
        }
        return line;
    }
    return line;
}

std::optional<std::int64_t> AppRowModel::knownSize(std::optional<std::int64_t> bytes) {
    if (!bytes || *bytes < 1) {
        return std::nullopt;
    }
    return bytes;
}

bool AppRowModel::hidesSize(const std::optional<AppUpdateState>& state) {
    if (!state) {
        return false;
    }
    switch (state->kind) {
        case StateKind::queued:
        case StateKind::downloading:
        case StateKind::verifying:
        case StateKind::readyToInstall:
        case StateKind::waitingForCompanions:
        case StateKind::waitingForPassword:
        case StateKind::installing:
        case StateKind::installingStoppable:
        case StateKind::finishingSwap:
            return true;
        default:
            return false;
    }
}

bool AppRowModel::actionMayNarrow(const std::optional<AppUpdateState>& state) {
    return state && state->kind == StateKind::downloading;
}

std::vector<std::string> AppRowModel::updateMarks(const AvailableUpdate& update,
                                                  const UpdatePreferences& preferences) {
    std::vector<std::string> marks;
    // Which channel an application follows is not recorded yet: every one follows its stable
    // channel and no beta has been probed, so a prerelease reads "beta".
    if (update.release.readsAsBeta()) {
        marks.emplace_back("beta");
    }
    if (const auto major = update.majorNumbers();
        major && major->installed < major->offered &&
        !preferences.routineMajorBumps.contains(update.app.id)) {
        marks.emplace_back("major version");
    }
    return marks;
}

std::optional<std::string> AppRowModel::rescanSpoken(const AppRowFacts& facts) {
    if (!facts.rescan) {
        return std::nullopt;
    }
    if (std::holds_alternative<SingleAppRescan::RowLine::Checking>(facts.rescan->value)) {
        return std::string(checkingText);
    }
    const auto& note = std::get<SingleAppRescan::RowLine::Unanswered>(facts.rescan->value).note;
    if (note.empty()) {
        return std::nullopt;
    }
    return note;
}

std::string AppRowModel::spokenLabel(const Row& status, const AppRowFacts& facts) {
    std::vector<std::string> parts{status.app.displayName()};
    const bool vesk = VeskTag::shows(status);
    const auto rescan = rescanSpoken(facts);
    if (facts.digestItem) {
        const auto step = facts.digestItem->update.spokenVersionTransition();
        parts.push_back((step.from.empty() ? std::string(unknownVersion) : step.from) + " to " +
                        step.to);
        if (vesk) {
            parts.push_back(VeskTag::spoken());
        }
        if (rescan) {
            parts.push_back(*rescan);
        } else if (facts.stateSpoken) {
            parts.push_back(*facts.stateSpoken);
        } else if (facts.restingSpoken) {
            parts.push_back(*facts.restingSpoken);
        }
        return joined(parts);
    }
    std::vector<std::string> extra;
    parts.push_back(statusPart(status, facts, extra));
    parts.insert(parts.end(), extra.begin(), extra.end());
    if (vesk) {
        parts.push_back(VeskTag::spoken());
    }
    if (rescan) {
        parts.push_back(*rescan);
    }
    if (facts.lastUpdated) {
        parts.push_back(*facts.lastUpdated);
    }
    parts.push_back(std::string(displayName(DigestModel::channel(status))));
    return joined(parts);
}

}  // namespace quellmark
