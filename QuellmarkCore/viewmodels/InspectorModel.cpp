#include "QuellmarkCore/viewmodels/InspectorModel.hpp"

#include "QuellmarkCore/models/ManagedNewestVersion.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/viewmodels/ManagedNewestVersionRows.hpp"

#include <algorithm>

namespace quellmark::InspectorModel {

namespace {

using Answer = SourceOutcome::Answer;

const SourceReport* firstReport(const ScanResult::StoredStatus& status, UpdateChannel channel) {
    if (!status.sourceReports) {
        return nullptr;
    }
    const auto& reports = *status.sourceReports;
    auto found = std::find_if(reports.begin(), reports.end(),
                              [channel](const SourceReport& r) { return r.channel == channel; });
    return found == reports.end() ? nullptr : &*found;
}

/// The status offers an own updater's update: managed elsewhere, no download, Homebrew answers.
bool offersOwnUpdatersUpdate(const ScanResult::StoredStatus& status) {
    return status.update && ManagedNewestVersion::isOwnUpdatersUpdate(*status.update);
}

std::optional<ManagedSource> managingStore(const ScanResult::StoredStatus& status) {
    if (status.managedBy) {
        return status.managedBy;
    }
    if (offersOwnUpdatersUpdate(status)) {
        if (auto updater = ManagedUpdaterCatalog::updater(status.app.bundleID)) {
            return ManagedSource::vendor(std::move(*updater));
        }
    }
    if (status.app.isTestFlightBuild) {
        return ManagedSource::vendor(ManagedUpdaterCatalog::testFlight());
    }
    if (status.app.hasMASReceipt) {
        return ManagedSource::appStore();
    }
    if (status.app.isSetappManaged) {
        return ManagedSource::setapp();
    }
    return std::nullopt;
}

/// The newer version the settling source knows of; none when the installed copy has it.
std::optional<std::string> settledLatest(const ScanResult::StoredStatus& status) {
    const auto& latest = status.latestSelfUpdating;
    if (!latest || VersionJump::selfUpdatingSourceIsCurrent(status.app, *latest)) {
        return std::nullopt;
    }
    return latest;
}

/// A report's outcome as one source's answer; `version` is what a plain version becomes.
template <class VersionAnswer>
Answer fromOutcome(const SourceReport::Outcome& outcome, VersionAnswer version) {
    using O = SourceReport::Outcome;
    return std::visit(
        Overloaded{
            [&](const O::Version& v) -> Answer { return version(v.version); },
            [](const O::Failed& f) -> Answer { return Answer::Failed{f.reason}; },
            [](const O::Withheld& w) -> Answer {
                return Answer::Withheld{w.version, w.reason};
            },
            [](const O::TurnedOff& t) -> Answer { return Answer::TurnedOff{t.version}; },
            [](const O::NoEntry&) -> Answer { return Answer::NoEntry{}; },
        },
        outcome.value);
}

Answer answer(UpdateChannel channel, const ScanResult::StoredStatus& status) {
    if (channel == UpdateChannel::community) {
        if (const auto* report = firstReport(status, channel)) {
            if (const auto* v =
                    std::get_if<SourceReport::Outcome::Version>(&report->outcome.value)) {
                return Answer::ReportedByOtherMacs{v->version, status.app.shortVersion};
            }
        }
    }
    if (status.update && status.update->channel == channel) {
        return Answer::Offers{status.update->release.latestVersion};
    }
    if (const auto* report = firstReport(status, channel)) {
        return fromOutcome(report->outcome, [&](const std::string& version) -> Answer {
            if (status.resolvedBy == channel) {
                return Answer::Answered{settledLatest(status)};
            }
            return Answer::AnsweredUnused{version};
        });
    }
    const auto raw = rawValue(channel);
    if (std::find(status.failedSources.begin(), status.failedSources.end(), raw) !=
        status.failedSources.end()) {
        return Answer::Failed{std::nullopt};
    }
    if (status.resolvedBy == channel) {
        return Answer::Answered{settledLatest(status)};
    }
    return Answer::Unrecorded{};
}

Answer managedAnswer(const SourceReport::Outcome& outcome) {
    return fromOutcome(
        outcome, [](const std::string& version) -> Answer { return Answer::Information{version}; });
}

std::vector<SourceOutcome> managedSources(const ScanResult::StoredStatus& status,
                                          const ManagedSource& manager) {
    if (std::holds_alternative<ManagedSource::AppStore>(manager.value())) {
        if (const auto* store = firstReport(status, UpdateChannel::appStore)) {
            if (const auto* w =
                    std::get_if<SourceReport::Outcome::Withheld>(&store->outcome.value)) {
                return {SourceOutcome(UpdateChannel::appStore,
                                      Answer::Withheld{w->version, w->reason})};
            }
        }
    }
    std::vector<SourceOutcome> outcomes;
    outcomes.emplace_back(
        manager.isDiscontinued() ? UpdateChannel::curated : UpdateChannel::appStore,
        Answer::Manages{manager});
    const auto report = ManagedNewestVersion::report(status);
    if (!report) {
        return outcomes;
    }
    if (offersOwnUpdatersUpdate(status)) {
        outcomes.emplace_back(report->channel,
                              Answer::Offers{status.update->release.latestVersion});
    } else {
        outcomes.emplace_back(report->channel, managedAnswer(report->outcome));
    }
    return outcomes;
}

}  // namespace

std::vector<UpdateChannel> channels(const ScanResult::StoredStatus& status) {
    std::vector<UpdateChannel> found;
    const auto add = [&found](UpdateChannel channel) {
        if (std::find(found.begin(), found.end(), channel) == found.end()) {
            found.push_back(channel);
        }
    };
    if (status.sourceReports) {
        for (const auto& report : *status.sourceReports) {
            add(report.channel);
        }
    } else {
        std::for_each(displayOrder.begin(), displayOrder.end(), add);
    }
    if (status.update) {
        add(status.update->channel);
    }
    if (status.resolvedBy) {
        add(*status.resolvedBy);
    }
    for (const auto& text : status.failedSources) {
        if (auto channel = updateChannelFromRawValue(text)) {
            add(*channel);
        }
    }
    std::vector<UpdateChannel> ordered;
    for (UpdateChannel channel : displayOrder) {
        if (std::find(found.begin(), found.end(), channel) != found.end()) {
            ordered.push_back(channel);
        }
    }
    for (UpdateChannel channel : found) {
        if (std::find(displayOrder.begin(), displayOrder.end(), channel) == displayOrder.end()) {
            ordered.push_back(channel);
        }
    }
    return ordered;
}

std::vector<SourceOutcome> sources(const ScanResult::StoredStatus& status) {
    if (status.managedBy &&
        (status.managedBy->isCompanyInternal() || status.managedBy->isDevelopmentBuild())) {
        return {};
    }
    if (const auto manager = managingStore(status)) {
        return managedSources(status, *manager);
    }
    const auto row = status.announcementRow();
    std::vector<SourceOutcome> outcomes;
    for (UpdateChannel channel : channels(status)) {
        const SourceReport* report = firstReport(status, channel);
        const auto shown =
            AnnouncedUpgrade::shown(report ? report->announcedUpgrade : std::nullopt, row);
        std::optional<std::string> announcement;
        std::optional<Url> page;
        if (shown) {
            announcement = shown->sourceLine(status.app.displayName());
            page = shown->page;
        }
        outcomes.emplace_back(channel, answer(channel, status),
                              report ? report->provenance : std::nullopt, std::move(announcement),
                              std::move(page));
    }
    return outcomes;
}

}  // namespace quellmark::InspectorModel
