#include "QuellmarkCore/viewmodels/NowCovered.hpp"

#include <algorithm>
#include <cstdint>

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

namespace quellmark {

namespace {

using Status = ScanResult::StoredStatus;
using CoveredState = NowCoveredState::CoveredState;

bool resolvedBy(const Status& status, UpdateChannel channel) {
    return status.resolvedBy && *status.resolvedBy == channel;
}

// Homebrew, turned off, names a version for the application.
bool homebrewHoldsOut(const Status& status) {
    if (!status.sourceReports) {
        return false;
    }
    return std::any_of(
        status.sourceReports->begin(), status.sourceReports->end(), [](const SourceReport& report) {
            if (report.channel != UpdateChannel::homebrew) {
                return false;
            }
            const auto* off = std::get_if<SourceReport::Outcome::TurnedOff>(&report.outcome.value);
            return off != nullptr && off->version && !off->version->empty();
        });
}

constexpr std::uintmax_t kMaxStateBytes = 16u * 1024u * 1024u;

json::Json encodeCovered(const CoveredState& state) {
    json::Json object = json::Json::object();
    std::visit(
        Overloaded{
            [&](const CoveredState::Update& update) {
                object["update"] = json::Json{{"version", update.version}};
            },
            [&](const CoveredState::UpToDate&) { object["upToDate"] = json::Json::object(); },
            [&](const CoveredState::UpdatesItself&) {
                object["updatesItself"] = json::Json::object();
            },
        },
        state.value);
    return object;
}

CoveredState decodeCovered(const json::Json& object) {
    if (!object.is_object()) {
        throw JsonDecodeError("state", "The covered state is not an object.");
    }
    int found = 0;
    CoveredState state{CoveredState::UpToDate{}};
    for (const char* key : {"update", "upToDate", "updatesItself"}) {
        if (object.contains(key)) {
            ++found;
        }
    }
    if (found != 1) {
        throw JsonDecodeError("state", "Invalid number of keys found, expected one.");
    }
    if (object.contains("update")) {
        const auto& update = object.at("update");
        if (!update.is_object()) {
            throw JsonDecodeError("update", "The value \"update\" has the wrong type.");
        }
        state.value = CoveredState::Update{json::required<std::string>(update, "version")};
    } else {
        const char* key = object.contains("upToDate") ? "upToDate" : "updatesItself";
        if (!object.at(key).is_object()) {
            throw JsonDecodeError(key, "The covered state has the wrong type.");
        }
        if (object.contains("updatesItself")) {
            state.value = CoveredState::UpdatesItself{};
        }
    }
    return state;
}

Date requiredDate(const json::Json& object, std::string_view key) {
    const auto value = json::required<json::Json>(object, key);
    const auto date = json::decodeReferenceDate(value);
    if (!date) {
        throw JsonDecodeError(std::string(key), "The date has the wrong type.");
    }
    return *date;
}

}  // namespace

void to_json(nlohmann::json& j, const NowCoveredState& state) {
    j = json::Json::object();
    j["seeded"] = state.seeded;
    json::Json watching = json::Json::object();
    for (const auto& [id, app] : state.watching) {
        watching[id] = json::Json{{"name", app.name},
                                  {"since", json::encodeReferenceDate(app.since)},
                                  {"heldOut", app.heldOut}};
    }
    j["watching"] = std::move(watching);
    json::Json card = json::Json::array();
    for (const auto& entry : state.card) {
        card.push_back(json::Json{{"bundleID", entry.bundleID},
                                  {"name", entry.name},
                                  {"state", encodeCovered(entry.state)},
                                  {"coveredAt", json::encodeReferenceDate(entry.coveredAt)}});
    }
    j["card"] = std::move(card);
    j["unannounced"] = state.unannounced;
    if (state.lastAnnouncedAt) {
        j["lastAnnouncedAt"] = json::encodeReferenceDate(*state.lastAnnouncedAt);
    }
}

void from_json(const nlohmann::json& j, NowCoveredState& state) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The now-covered state is not an object.");
    }
    NowCoveredState read;
    read.seeded = json::required<bool>(j, "seeded");
    const auto watching = json::required<json::Json>(j, "watching");
    if (!watching.is_object()) {
        throw JsonDecodeError("watching", "The value \"watching\" has the wrong type.");
    }
    for (const auto& [id, app] : watching.items()) {
        if (!app.is_object()) {
            throw JsonDecodeError("watching", "A watched application is not an object.");
        }
        read.watching.emplace(id,
                              NowCoveredState::WatchedApp{json::required<std::string>(app, "name"),
                                                          requiredDate(app, "since"),
                                                          json::required<bool>(app, "heldOut")});
    }
    const auto card = json::required<json::Json>(j, "card");
    if (!card.is_array()) {
        throw JsonDecodeError("card", "The value \"card\" has the wrong type.");
    }
    for (const auto& entry : card) {
        if (!entry.is_object()) {
            throw JsonDecodeError("card", "A card entry is not an object.");
        }
        read.card.push_back({json::required<std::string>(entry, "bundleID"),
                             json::required<std::string>(entry, "name"),
                             decodeCovered(json::required<json::Json>(entry, "state")),
                             requiredDate(entry, "coveredAt")});
    }
    read.unannounced = json::required<std::vector<std::string>>(j, "unannounced");
    if (const auto last = json::optionalStrict<json::Json>(j, "lastAnnouncedAt")) {
        read.lastAnnouncedAt = json::decodeReferenceDate(*last);
        if (!read.lastAnnouncedAt) {
            throw JsonDecodeError("lastAnnouncedAt", "The date has the wrong type.");
        }
    }
    state = std::move(read);
}

namespace NowCovered {

std::optional<CoveredState> coveredState(const Status& status, const Offering& offering) {
    if (resolvedBy(status, UpdateChannel::manual) || resolvedBy(status, UpdateChannel::community)) {
        return std::nullopt;
    }
    switch (status.kind) {
        case Status::Kind::upToDate:
            return CoveredState{CoveredState::UpToDate{}};
        case Status::Kind::updateAvailable:
            if (!status.update || status.update->isHeldBackForThisMac()) {
                return std::nullopt;
            }
            if (offering(*status.update)) {
                return CoveredState{CoveredState::Update{status.update->release.latestVersion}};
            }
            return CoveredState{CoveredState::UpToDate{}};
        case Status::Kind::selfUpdating:
            return CoveredState{CoveredState::UpdatesItself{}};
        case Status::Kind::managed:
        case Status::Kind::checkFailed:
        case Status::Kind::uncovered:
            return std::nullopt;
    }
    return std::nullopt;
}

NowCoveredState advance(const NowCoveredState& state, const std::vector<Status>& scan,
                        const std::set<std::string>& ignoring, Date now, const Offering& offering) {
    // Candidates: the requestable uncovered, then those only the community answers for.
    std::vector<const Status*> candidates;
    const auto requestable = UncoveredList::requestable(scan, ignoring);
    for (const auto& status : requestable) {
        const auto found = std::find_if(scan.begin(), scan.end(),
                                        [&](const Status& s) { return s.app.id == status.app.id; });
        candidates.push_back(&*found);
    }
    for (const auto& status : scan) {
        if (!ignoring.contains(status.app.id) && resolvedBy(status, UpdateChannel::community)) {
            candidates.push_back(&status);
        }
    }
    std::map<std::string, const Status*> index;
    for (const auto& status : scan) {
        index.emplace(status.app.id, &status);  // the first of a repeated id wins
    }
    const auto watchFresh = [&](std::map<std::string, NowCoveredState::WatchedApp>& watching) {
        for (const auto* candidate : candidates) {
            watching.emplace(candidate->app.id,
                             NowCoveredState::WatchedApp{candidate->app.displayName(), now, false});
        }
    };

    NowCoveredState next;
    next.seeded = true;
    next.lastAnnouncedAt = state.lastAnnouncedAt;
    if (!state.seeded) {
        watchFresh(next.watching);
        return next;
    }

    for (const auto& entry : state.card) {
        const auto found = index.find(entry.bundleID);
        if (ignoring.contains(entry.bundleID) || found == index.end()) {
            continue;
        }
        const Status& status = *found->second;
        if (status.kind == Status::Kind::checkFailed) {
            next.card.push_back(entry);
            continue;
        }
        if (auto covered = coveredState(status, offering)) {
            next.card.push_back(
                {entry.bundleID, status.app.displayName(), std::move(*covered), entry.coveredAt});
        }
    }
    std::set<std::string> onCard;
    for (const auto& entry : next.card) {
        onCard.insert(entry.bundleID);
    }
    for (const auto& id : state.unannounced) {
        if (onCard.contains(id)) {
            next.unannounced.push_back(id);
        }
    }

    for (const auto& [id, watched] : state.watching) {
        const auto found = index.find(id);
        if (ignoring.contains(id) || found == index.end()) {
            continue;
        }
        const Status& status = *found->second;
        if (status.kind == Status::Kind::checkFailed) {
            next.watching.emplace(id, watched);
            continue;
        }
        if (status.kind == Status::Kind::uncovered) {
            auto kept = watched;
            kept.heldOut = homebrewHoldsOut(status);
            next.watching.emplace(id, std::move(kept));
            continue;
        }
        if (resolvedBy(status, UpdateChannel::community)) {
            next.watching.emplace(id, watched);
            continue;
        }
        // Covered in some way, or not counted as covered: either way the watch ends here.
        auto covered = coveredState(status, offering);
        if (!covered || onCard.contains(id) ||
            (resolvedBy(status, UpdateChannel::homebrew) && watched.heldOut) ||
            now - watched.since < settleInterval) {
            continue;
        }
        next.card.push_back({id, status.app.displayName(), std::move(*covered), now});
        next.unannounced.push_back(id);
        onCard.insert(id);
    }
    watchFresh(next.watching);
    return next;
}

std::optional<std::vector<std::string>> announcement(const NowCoveredState& state,
                                                     NotificationCadence cadence,
                                                     std::int64_t digestWeekday, bool quiet,
                                                     Date now, const Calendar& calendar) {
    if (state.unannounced.empty() || quiet) {
        return std::nullopt;
    }
    if (cadence == NotificationCadence::weekly && state.lastAnnouncedAt) {
        const Date today = calendar.startOfDay(now);
        const std::int64_t weekday = calendar.weekday(today);
        // The remainder keeps the dividend's sign; the weekday setting is not clamped.
        const std::int64_t back = ((weekday - digestWeekday) % 7 + 7) % 7;
        if (const auto boundary = calendar.addingDays(today, -static_cast<int>(back));
            boundary && *state.lastAnnouncedAt >= *boundary) {
            return std::nullopt;
        }
    }
    return state.unannounced;
}

std::vector<std::string> names(const std::vector<std::string>& ids, const NowCoveredState& state) {
    std::vector<std::string> result;
    for (const auto& entry : state.card) {
        if (std::find(ids.begin(), ids.end(), entry.bundleID) != ids.end()) {
            result.push_back(entry.name);
        }
    }
    return result;
}

NowCoveredState announced(NowCoveredState state, Date at) {
    state.unannounced.clear();
    state.lastAnnouncedAt = at;
    return state;
}

NowCoveredState dismissed(NowCoveredState state) {
    state.card.clear();
    state.unannounced.clear();
    return state;
}

std::string title() {
    return tr("Now covered");
}

std::optional<std::string> notificationBody(const std::vector<std::string>& names) {
    switch (names.size()) {
        case 0:
            return std::nullopt;
        case 1:
            return wording::filled("%@ can now be updated by Quellmark.", {names[0]});
        case 2:
            return wording::filled("%@ and %@ can now be updated by Quellmark.",
                                   {names[0], names[1]});
        default:
            return wording::filled(
                "%@, %@ and %lld more can now be updated by Quellmark.",
                {names[0], names[1], static_cast<std::int64_t>(names.size() - 2)});
    }
}

}  // namespace NowCovered

NowCoveredState NowCoveredStore::load() const {
    std::string text;
    try {
        text = readFile(stateFile, kMaxStateBytes);
    } catch (const FileError& error) {
        if (error.kind() != FileErrorKind::notFound) {
            Log::engine().error(
                "the now-covered state could not be read ({}); it is left as it "
                "is and read again at the next start",
                error.what());
        }
        return NowCoveredState::unseeded();
    }
    try {
        if (const auto document = json::parse(text)) {
            return document->get<NowCoveredState>();
        }
    } catch (const std::exception&) {
        // Set aside below.
    }
    try {
        const auto aside = moveAside(stateFile);
        Log::engine().error(
            "the now-covered state could not be decoded; kept as {}, starting "
            "afresh",
            aside.filename().string());
    } catch (const FileError& error) {
        Log::engine().error("the now-covered state could not be decoded nor moved aside: {}",
                            error.what());
    }
    return NowCoveredState::unseeded();
}

void NowCoveredStore::save(const NowCoveredState& state) const {
    // A state file that exists but cannot be read is left for a later read, never written over.
    std::error_code ignored;
    if (std::filesystem::exists(stateFile, ignored)) {
        (void)readFile(stateFile, kMaxStateBytes);
    }
    writeFileAtomically(stateFile, json::dump(nlohmann::json(state)));
}

}  // namespace quellmark
