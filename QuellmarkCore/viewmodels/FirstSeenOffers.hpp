#pragma once
// When each application's offered version was first seen, and the file that keeps it between
// launches ("first-seen-offers.json" in the support folder).
//
// The record is advanced with every scan the environment accepts: an offer of the same version
// (compared as versions, so "3.1" and "3.1.0" are one offer) keeps its sighting, a new one is
// stamped with the scan time, and an offer that was already there when recording began carries no
// time at all (`beforeRecord`). A failed check keeps a sighting; any other row without an offer
// drops it. The newest-first order dates offers by it; a reader that needs a clock start for an
// undated offer should take the present, never an old time.
//
// The file is read strictly: a file that cannot be read or decoded is not written over. It is
// moved aside under a dated name, said once in the log, and the record starts unseeded.
//
// Thread contract: the record is a plain value; the store reads and writes on the caller's thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct FirstSeenOffers {
    struct Sighting {
        std::string version;       // the offered version as first recorded
        std::optional<Date> at;    // absent: already on offer when recording began
        friend bool operator==(const Sighting&, const Sighting&) = default;
    };

    /// What the record knows of one offer.
    struct Sight {
        enum class Kind { dated, beforeRecord, unseen };
        Kind kind = Kind::unseen;
        Date at{};  // only for `dated`

        static Sight dated(Date at) { return Sight{Kind::dated, at}; }
        static Sight beforeRecord() { return Sight{Kind::beforeRecord, {}}; }
        static Sight unseen() { return Sight{}; }

        friend bool operator==(const Sight& a, const Sight& b) {
            return a.kind == b.kind && (a.kind != Kind::dated || a.at == b.at);
        }
    };

    bool seeded = false;
    std::map<std::string, Sighting> sightings;  // by `InstalledApp.id`

    /// The record of a fresh installation and of a file that could not be read.
    static FirstSeenOffers unseeded() { return {}; }

    Sight sight(const AvailableUpdate& offer) const;
    /// The first-seen time of the offered version; none when undated or not this version.
    std::optional<Date> date(const AvailableUpdate& offer) const;

    /// The record after a scan with these rows at `now`.
    static FirstSeenOffers advance(const FirstSeenOffers& previous,
                                   const std::vector<ScanResult::StoredStatus>& scan, Date now);

    friend bool operator==(const FirstSeenOffers&, const FirstSeenOffers&) = default;

  private:
    const Sighting* matching(const AvailableUpdate& offer) const;
};

struct FirstSeenOffersStore {
    static constexpr const char* fileName = "first-seen-offers.json";

    std::filesystem::path stateFile;  // the environment's: `fileName` in the support folder

    /// The stored record; unseeded when the file is missing, and when it cannot be read or
    /// decoded (then it is first moved aside under a dated name and the move is logged).
    FirstSeenOffers load() const;
    /// Writes the record compactly and atomically, creating the folder. Throws FileError.
    void save(const FirstSeenOffers& record) const;
};

}  // namespace quellmark
