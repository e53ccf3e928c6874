#pragma once
// What one update source said about one application in one check. The resolver makes one or
// more per source and merges them to one per channel; the scan row keeps them, and the inspector
// and diagnostics show them.
// Thread contract: a plain value; `mergedByChannel` keeps no state.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/models/StoreLookupGap.hpp"
#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct SourceReport {
    /// What the source said.
    struct Outcome {
        struct Version {  // the source offers this version
            std::string version;
            friend bool operator==(const Version&, const Version&) = default;
        };
        struct Failed {  // the source failed to answer
            std::string reason;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Withheld {  // the source has this version but the resolver holds it back
            std::string version;
            std::string reason;
            friend bool operator==(const Withheld&, const Withheld&) = default;
        };
        struct TurnedOff {  // turned off in Settings; the version it publishes when known
            std::optional<std::string> version;
            friend bool operator==(const TurnedOff&, const TurnedOff&) = default;
        };
        struct NoEntry {  // no entry for the application
            friend bool operator==(const NoEntry&, const NoEntry&) = default;
        };
        using Value = std::variant<Version, Failed, Withheld, TurnedOff, NoEntry>;

        Value value = NoEntry{};

        Outcome() = default;
        template <class Case>
        requires std::is_constructible_v<Value, Case&&> Outcome(Case&& outcome)
            : value(std::forward<Case>(outcome)) {}

        /// The version the outcome carries: `version`, `withheld` and `turnedOff` with one.
        std::optional<std::string> carriedVersion() const;
        /// 2 for a version (offered or withheld), 1 for a failure or a turned-off source, 0 for
        /// no entry: the weight of the outcome when reports of one channel are merged.
        int rank() const;

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    UpdateChannel channel = UpdateChannel::uncovered;
    Outcome outcome;
    std::optional<Url> homePage;
    std::optional<Date> latestReleaseDate;  // the date of the source's newest release
    std::optional<Date> sourceConfirmedAt;  // when the source last confirmed its answer
    std::optional<std::string> provenance;  // how the source found its answer
    std::optional<std::string> requiresMacOS;
    // The flags below can only be true or absent: false stands for absent and is never written.
    bool requiresAppleSilicon = false;
    bool notOfferedForMac = false;
    std::optional<StoreLookupGap> storeLookupGap;
    bool noBetaChannel = false;  // the source offers no beta line
    bool managedEntry = false;   // the source's entry says someone else manages the application
    bool namesBetaFeed = false;
    std::optional<std::string> microsoftChannel;
    std::optional<AnnouncedUpgrade> announcedUpgrade;

    bool isNoEntry() const { return std::holds_alternative<Outcome::NoEntry>(outcome.value); }

    /// One report per channel, in the order channels first appear. Per channel the report with
    /// the highest-ranked outcome wins (the earliest on a tie, except that a versioned report
    /// without provenance replaces one with it); its dates become the latest release date and the
    /// oldest confirmation of every report of the channel that carries a version; and it keeps
    /// `noBetaChannel` only when no report of the same rank says otherwise. `now` bounds the
    /// confirmations (a confirmation after it counts as none).
    static std::vector<SourceReport> mergedByChannel(const std::vector<SourceReport>& reports,
                                                     Date now);

    friend bool operator==(const SourceReport&, const SourceReport&) = default;
};

/// JSON: one object; the outcome spread over `state` ("version", "failed", "withheld" or
/// "noEntry"), `version`, `reason` and `turnedOff`. `channel` and `state` are required (an unknown
/// channel text reads as uncovered; any other state text fails); `homePage` and `provenance` fail
/// the report when present with a bad value; every other key reads a bad value as absent or false.
void to_json(nlohmann::json& j, const SourceReport& report);
void from_json(const nlohmann::json& j, SourceReport& report);

}  // namespace quellmark
