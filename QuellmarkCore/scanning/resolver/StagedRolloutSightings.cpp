#include "QuellmarkCore/scanning/resolver/StagedRolloutSightings.hpp"

#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace quellmark {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 4u * 1024u * 1024u;

}  // namespace

namespace {

// Lenient: an application or a sighting that does not read is dropped, not the whole file.
void decodeSightings(const json::Json& document, StagedRolloutSightings::Sightings& into) {
    for (const auto& [bundleID, versions] : document.items()) {
        if (!versions.is_object()) {
            continue;
        }
        std::map<std::string, Date> sightings;
        for (const auto& [versionKey, date] : versions.items()) {
            if (!date.is_string()) {
                continue;
            }
            if (auto seen = dates::parseIso8601(date.get<std::string>())) {
                sightings.emplace(versionKey, *seen);
            }
        }
        if (!sightings.empty()) {
            into.emplace(bundleID, std::move(sightings));
        }
    }
}

json::Json encodeSightings(const StagedRolloutSightings::Sightings& sightings) {
    json::Json document = json::Json::object();
    for (const auto& [bundleID, versions] : sightings) {
        json::Json entry = json::Json::object();
        for (const auto& [versionKey, date] : versions) {
            entry[versionKey] = dates::formatIso8601(date);
        }
        document[bundleID] = std::move(entry);
    }
    return document;
}

}  // namespace

StagedRolloutSightings::StagedRolloutSightings(std::optional<std::filesystem::path> stateFile,
                                               std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)),
      sightings_(std::move(stateFile), kMaxFileBytes, "staged-rollout sightings", decodeSightings,
                 encodeSightings) {}

bool StagedRolloutSightings::holds(const std::string& versionKey, std::string_view bundleID,
                                   const StillAhead& stillAhead, std::chrono::seconds wait) {
    if (!stillAhead(versionKey)) {
        return false;
    }
    const Date now = clock_->now();
    const Date start = clockStart(versionKey, bundleID, stillAhead, now);
    return now - start < wait;
}

Date StagedRolloutSightings::clockStart(const std::string& versionKey, std::string_view bundleID,
                                        const StillAhead& stillAhead, Date now) {
    // The keys of the asked application are judged outside the lock, so the caller's predicate
    // can never run while this object is locked.
    std::vector<std::string> known;
    {
        std::lock_guard lock(mutex_);
        auto& sightings = sightings_.value();
        if (auto found = sightings.find(bundleID); found != sightings.end()) {
            for (const auto& entry : found->second) {
                known.push_back(entry.first);
            }
        }
    }
    std::set<std::string> behind;
    for (const auto& key : known) {
        if (!stillAhead(key)) {
            behind.insert(key);
        }
    }

    std::lock_guard lock(mutex_);
    auto& sightings = sightings_.value();
    const Sightings before = sightings;
    for (auto app = sightings.begin(); app != sightings.end();) {
        auto& versions = app->second;
        const bool asked = app->first == bundleID;
        for (auto seen = versions.begin(); seen != versions.end();) {
            // A key added by another call meanwhile was not judged here; it stays.
            const bool drop =
                asked ? behind.contains(seen->first) : now - seen->second >= forgetAfter;
            seen = drop ? versions.erase(seen) : std::next(seen);
        }
        app = versions.empty() ? sightings.erase(app) : std::next(app);
    }
    auto app = sightings.find(bundleID);
    if (app == sightings.end()) {
        app = sightings.emplace(std::string(bundleID), std::map<std::string, Date>{}).first;
    }
    app->second.try_emplace(versionKey, now);  // an existing sighting never moves
    if (sightings != before) {
        sightings_.write();
    }
    Date start = now;
    bool first = true;
    for (const auto& [key, date] : app->second) {
        if (first || date < start) {
            start = date;
            first = false;
        }
    }
    return start;
}

StagedRolloutSightings::Sightings StagedRolloutSightings::snapshot() {
    std::lock_guard lock(mutex_);
    return sightings_.value();
}

}  // namespace quellmark
