#include "QuellmarkCore/models/SourceReport.hpp"

#include <algorithm>
#include <cstddef>
#include <map>

#include "QuellmarkCore/models/SecurityEvidenceFreshness.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"

namespace quellmark {

std::optional<std::string> SourceReport::Outcome::carriedVersion() const {
    return std::visit(Overloaded{
                          [](const Version& v) -> std::optional<std::string> { return v.version; },
                          [](const Withheld& w) -> std::optional<std::string> { return w.version; },
                          [](const TurnedOff& t) { return t.version; },
                          [](const auto&) -> std::optional<std::string> { return std::nullopt; },
                      },
                      value);
}

int SourceReport::Outcome::rank() const {
    return std::visit(Overloaded{
                          [](const Version&) { return 2; },
                          [](const Withheld&) { return 2; },
                          [](const Failed&) { return 1; },
                          [](const TurnedOff&) { return 1; },
                          [](const NoEntry&) { return 0; },
                      },
                      value);
}

std::vector<SourceReport> SourceReport::mergedByChannel(const std::vector<SourceReport>& reports,
                                                        Date now) {
    using Version = Outcome::Version;
    std::vector<SourceReport> chosen;  // in order of first appearance
    std::map<UpdateChannel, std::size_t> slot;
    for (const auto& report : reports) {
        const auto found = slot.find(report.channel);
        if (found == slot.end()) {
            slot.emplace(report.channel, chosen.size());
            chosen.push_back(report);
            continue;
        }
        auto& current = chosen[found->second];
        // An answer found without a recorded route is the plainer one and wins a tie.
        const bool plainerVersion = std::holds_alternative<Version>(report.outcome.value) &&
                                    std::holds_alternative<Version>(current.outcome.value) &&
                                    current.provenance && !report.provenance;
        if (report.outcome.rank() > current.outcome.rank() || plainerVersion) {
            current = report;
        }
    }

    for (auto& merged : chosen) {
        std::vector<std::optional<Date>> releaseDates;
        std::vector<std::optional<Date>> confirmations;
        bool sameRankOffersBeta = false;
        for (const auto& report : reports) {
            if (report.channel != merged.channel) {
                continue;
            }
            if (report.outcome.carriedVersion()) {
                releaseDates.push_back(report.latestReleaseDate);
                confirmations.push_back(report.sourceConfirmedAt);
            }
            if (report.outcome.rank() == merged.outcome.rank() && !report.noBetaChannel) {
                sameRankOffersBeta = true;
            }
        }
        const bool allDated =
            !releaseDates.empty() &&
            std::all_of(releaseDates.begin(), releaseDates.end(), [](const auto& d) { return d; });
        merged.latestReleaseDate =
            allDated ? *std::max_element(releaseDates.begin(), releaseDates.end()) : std::nullopt;
        merged.sourceConfirmedAt =
            SecurityEvidenceFreshness::oldestConfirmation(confirmations, now);
        if (merged.noBetaChannel && sameRankOffersBeta) {
            merged.noBetaChannel = false;
        }
    }
    return chosen;
}

void to_json(nlohmann::json& j, const SourceReport& report) {
    using O = SourceReport::Outcome;
    j = nlohmann::json::object();
    j["channel"] = report.channel;
    json::setOptional(j, "homePage", report.homePage);
    json::setOptional(j, "latestReleaseDate", report.latestReleaseDate);
    json::setOptional(j, "sourceConfirmedAt", report.sourceConfirmedAt);
    json::setOptional(j, "provenance", report.provenance);
    json::setOptional(j, "requiresMacOS", report.requiresMacOS);
    if (report.requiresAppleSilicon) {
        j["requiresAppleSilicon"] = true;
    }
    if (report.notOfferedForMac) {
        j["notOfferedForMac"] = true;
    }
    json::setOptional(j, "storeLookupGap", report.storeLookupGap);
    if (report.noBetaChannel) {
        j["noBetaChannel"] = true;
    }
    if (report.managedEntry) {
        j["managedEntry"] = true;
    }
    if (report.namesBetaFeed) {
        j["namesBetaFeed"] = true;
    }
    json::setOptional(j, "microsoftChannel", report.microsoftChannel);
    std::visit(Overloaded{
                   [&](const O::Version& v) {
                       j["state"] = "version";
                       j["version"] = v.version;
                   },
                   [&](const O::Failed& f) {
                       j["state"] = "failed";
                       j["reason"] = f.reason;
                   },
                   [&](const O::Withheld& w) {
                       j["state"] = "withheld";
                       j["version"] = w.version;
                       j["reason"] = w.reason;
                   },
                   // The stored form has four states: a turned-off source is "noEntry" marked.
                   [&](const O::TurnedOff& t) {
                       j["state"] = "noEntry";
                       j["turnedOff"] = true;
                       json::setOptional(j, "version", t.version);
                   },
                   [&](const O::NoEntry&) { j["state"] = "noEntry"; },
               },
               report.outcome.value);
}

void from_json(const nlohmann::json& j, SourceReport& report) {
    using O = SourceReport::Outcome;
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The source report is not an object.");
    }
    SourceReport decoded;
    decoded.channel = json::required<UpdateChannel>(j, "channel");
    decoded.homePage = json::optionalStrict<Url>(j, "homePage");
    decoded.latestReleaseDate = json::optional<Date>(j, "latestReleaseDate");
    decoded.sourceConfirmedAt = json::optional<Date>(j, "sourceConfirmedAt");
    decoded.provenance = json::optionalStrict<std::string>(j, "provenance");
    decoded.requiresMacOS = json::optional<std::string>(j, "requiresMacOS");
    decoded.requiresAppleSilicon = json::optional<bool>(j, "requiresAppleSilicon") == true;
    decoded.notOfferedForMac = json::optional<bool>(j, "notOfferedForMac") == true;
    decoded.storeLookupGap = json::optional<StoreLookupGap>(j, "storeLookupGap");
    decoded.noBetaChannel = json::optional<bool>(j, "noBetaChannel") == true;
    decoded.managedEntry = json::optional<bool>(j, "managedEntry") == true;
    decoded.namesBetaFeed = json::optional<bool>(j, "namesBetaFeed") == true;
    decoded.microsoftChannel = json::optional<std::string>(j, "microsoftChannel");

    const auto state = json::required<std::string>(j, "state");
    if (state == "version") {
        decoded.outcome = O::Version{json::required<std::string>(j, "version")};
    } else if (state == "failed") {
        decoded.outcome = O::Failed{json::required<std::string>(j, "reason")};
    } else if (state == "withheld") {
        auto version = json::required<std::string>(j, "version");
        decoded.outcome = O::Withheld{std::move(version), json::required<std::string>(j, "reason")};
    } else if (state == "noEntry") {
        if (json::optional<bool>(j, "turnedOff") == true) {
            decoded.outcome = O::TurnedOff{json::optional<std::string>(j, "version")};
        } else {
            decoded.outcome = O::NoEntry{};
        }
    } else {
        throw JsonDecodeError("state", "The source report's state \"" + state + "\" is unknown.");
    }
    report = std::move(decoded);
}

}  // namespace quellmark
