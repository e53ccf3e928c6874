#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"


namespace quellmark {
namespace {

using json::Json;

bool sameVersion(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}

// Strict: any missing key or value of the wrong type rejects the whole record.
std::optional<FirstSeenOffers> decodeRecord(const Json& document) {
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto seeded = document.find("seeded");
    const auto sightings = document.find("sightings");
    if (seeded == document.end() || !seeded->is_boolean() || sightings == document.end() ||
        !sightings->is_object()) {
        return std::nullopt;
    }
    FirstSeenOffers record;
    record.seeded = seeded->get<bool>();
    for (const auto& [id, value] : sightings->items()) {
        if (!value.is_object()) {
            return std::nullopt;
        }
        const auto version = value.find("version");
        if (version == value.end() || !version->is_string()) {
            return std::nullopt;
        }
        FirstSeenOffers::Sighting sighting{version->get<std::string>(), std::nullopt};
        if (const auto at = value.find("at"); at != value.end()) {
            if (!at->is_number()) {
                return std::nullopt;
            }
            sighting.at = json::decodeReferenceDate(*at);
            if (!sighting.at) {
                return std::nullopt;
            }
        }
        record.sightings.emplace(id, std::move(sighting));
    }
    return record;
}

Json encodeRecord(const FirstSeenOffers& record) {
    Json sightings = Json::object();
    for (const auto& [id, sighting] : record.sightings) {
        Json entry = Json::object();
        entry["version"] = sighting.version;
        if (sighting.at) {
            entry["at"] = json::encodeReferenceDate(*sighting.at);
        }
        sightings[id] = std::move(entry);
    }
    Json document = Json::object();
    document["seeded"] = record.seeded;
    document["sightings"] = std::move(sightings);
    return document;
}

}  // namespace

const FirstSeenOffers::Sighting* FirstSeenOffers::matching(const AvailableUpdate& offer) const {
    const auto found = sightings.find(offer.app.id);
    if (found == sightings.end() ||
        !sameVersion(found->second.version, offer.release.latestVersion)) {
        return nullptr;
    }
    return &found->second;
}

FirstSeenOffers::Sight FirstSeenOffers::sight(const AvailableUpdate& offer) const {
    const Sighting* sighting = matching(offer);
    if (!sighting) {
        return Sight::unseen();
    }
    return sighting->at ? Sight::dated(*sighting->at) : Sight::beforeRecord();
}

std::optional<Date> FirstSeenOffers::date(const AvailableUpdate& offer) const {
    const Sighting* sighting = matching(offer);
    return sighting ? sighting->at : std::nullopt;
}

FirstSeenOffers FirstSeenOffers::advance(const FirstSeenOffers& previous,
                                         const std::vector<ScanResult::StoredStatus>& scan,
                                         Date now) {
    FirstSeenOffers next;
    next.seeded = true;
    for (const auto& row : scan) {
        const std::string& id = row.app.id;
        const auto before = previous.sightings.find(id);
        if (row.update) {
            const std::string& version = row.update->release.latestVersion;
            if (before != previous.sightings.end() &&
                sameVersion(before->second.version, version)) {
                next.sightings.insert_or_assign(id, before->second);
            } else {
                next.sightings.insert_or_assign(
                    id, Sighting{version, previous.seeded ? std::optional<Date>(now)
                                                          : std::nullopt});
            }
        } else if (row.kind == ScanResult::StoredStatus::Kind::checkFailed &&
                   before != previous.sightings.end()) {
            // A failed check neither starts nor ends an offer.
            next.sightings.insert_or_assign(id, before->second);
        }
    }
    return next;
}

FirstSeenOffers FirstSeenOffersStore::load() const {
    std::optional<std::string> text;
    try {
        text = readFile(stateFile, 16u * 1024u * 1024u);
    } catch (const FileError& error) {
        if (error.kind() == FileErrorKind::notFound) {
            return FirstSeenOffers::unseeded();
        }
    }
    if (text) {
        if (const auto document = json::parse(*text)) {
            if (auto record = decodeRecord(*document)) {
                return std::move(*record);
            }
        }
    }
    // Starting over without a word would make every offer look as if it had always been there,
    // and the next save would erase what the person had: keep the file beside, and say so once.
    try {
        const auto aside = moveAside(stateFile);
        Log::engine().error("first-seen offers could not be read; kept as {}, starting afresh",
                            aside.filename().string());
    } catch (const FileError& error) {
        Log::engine().error("first-seen offers could not be read nor moved aside: {}",
                            error.what());
    }
    return FirstSeenOffers::unseeded();
}

void FirstSeenOffersStore::save(const FirstSeenOffers& record) const {
    writeFileAtomically(stateFile, json::dump(encodeRecord(record)));
}

}  // namespace quellmark
