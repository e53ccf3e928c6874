#include "QuellmarkCore/viewmodels/SourceOutcome.hpp"

#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

namespace {

std::string managesSentence(const ManagedSource& source) {
    return std::visit(
        Overloaded{
            [](const ManagedSource::Vendor& vendor) {
                return wording::filled("%@ manages this app", {vendor.updater.name});
            },
            [](const ManagedSource::Discontinued&) {
                return tr("No longer updated by its developer");
            },
            [](const ManagedSource::AppStore&) { return tr("The App Store manages this app"); },
            [](const ManagedSource::Setapp&) { return tr("Setapp manages this app"); },
            [](const ManagedSource::Mdm&) { return tr("Your organisation manages this app"); },
            [](const ManagedSource::CompanyInternal&) {
                return tr("Marked as internal by its developer");
            },
            [](const ManagedSource::DevelopmentBuild&) { return tr("Your own development build"); },
        },
        source.value());
}

}  // namespace

std::string SourceOutcome::detail() const {
    using A = Answer;
    return std::visit(
        Overloaded{
            [](const A::Offers& a) { return wording::filled("Offers %@", {a.version}); },
            [](const A::ReportedByOtherMacs& a) {
                if (a.installed.empty()) {
                    return wording::filled(
                        "Other Macs report %@; this copy's version could not be read", {a.version});
                }
                return wording::filled("Other Macs report %@; this one has %@",
                                       {a.version, a.installed});
            },
            [](const A::Answered& a) {
                return a.latest ? wording::filled("Answered, latest %@", {*a.latest})
                                : tr("Answered, nothing newer");
            },
            [](const A::AnsweredUnused& a) {
                return wording::filled("Answered %@, not the one used", {a.version});
            },
            [](const A::Failed& a) {
                return a.reason ? wording::filled("Could not check: %@", {*a.reason})
                                : tr("Could not check");
            },
            [](const A::Withheld& a) {
                return wording::filled("Published %@, not offered to this Mac: %@",
                                       {a.version, a.reason});
            },
            [](const A::Manages& a) { return managesSentence(a.source); },
            [](const A::Information& a) {
                return wording::filled("Publishes %@, shown for information only", {a.version});
            },
            [](const A::TurnedOff& a) { return HomebrewForOtherApps::sourceDetail(a.version); },
            [](const A::NoEntry&) { return tr("No entry"); },
            [](const A::Unrecorded&) { return tr("Nothing recorded"); },
        },
        answer.value());
}

std::optional<std::string> SourceOutcome::provenanceLine() const {
    if (provenance == "defaults") {
        return tr("Feed found in the app's preferences");
    }
    if (provenance == "homebrew") {
        return tr("Feed named by Homebrew");
    }
    if (provenance == "executable") {
        return tr("Feed found inside the app");
    }
    return std::nullopt;
}

SourceFold::SourceFold(const std::vector<SourceOutcome>& outcomes) {
    for (const auto& outcome : outcomes) {
        (outcome.answer.is<SourceOutcome::Answer::NoEntry>() ? noEntry : listed).push_back(outcome);
    }
}

std::optional<std::string> SourceFold::summary() const {
    if (noEntry.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(noEntry.size());
    return listed.empty() ? Copy::sourcesWithNoEntry(count) : Copy::otherSourcesWithNoEntry(count);
}

}  // namespace quellmark
