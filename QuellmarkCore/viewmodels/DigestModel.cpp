#include "QuellmarkCore/viewmodels/DigestModel.hpp"

#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include <algorithm>
#include <variant>

namespace quellmark {

const std::vector<UpdateChannel>& DigestModel::channelOrder() {
    static const std::vector<UpdateChannel> order = {
        UpdateChannel::homebrew,         UpdateChannel::sparkle,
        UpdateChannel::curated,          UpdateChannel::vesk,
        UpdateChannel::microsoftAutoUpdate, UpdateChannel::manual,
        UpdateChannel::electron,         UpdateChannel::github,
        UpdateChannel::appStore,         UpdateChannel::managedElsewhere,
        UpdateChannel::community,        UpdateChannel::uncovered,
    };
    return order;
}

const std::vector<UpdateChannel>& DigestModel::fullChannelOrder() {
    static const std::vector<UpdateChannel> order = [] {
        std::vector<UpdateChannel> all = channelOrder();
        for (const UpdateChannel channel : kAllUpdateChannels) {
            if (std::find(all.begin(), all.end(), channel) == all.end()) {
                all.push_back(channel);
            }
        }
        return all;
    }();
    return order;
}

const std::vector<InstallOrigin>& DigestModel::originOrder() {
    static const std::vector<InstallOrigin> order = {
        InstallOrigin::direct, InstallOrigin::homebrew, InstallOrigin::appStore,
        InstallOrigin::testFlight, InstallOrigin::setapp,
    };
    return order;
}

UpdateChannel DigestModel::channel(const ScanResult::StoredStatus& row) {
    if (row.update) {
        return sectionChannel(row.update->channel);
    }
    if (row.managedBy) {
        const auto& managed = row.managedBy->value();
        if (std::holds_alternative<ManagedSource::Vendor>(managed) ||
            std::holds_alternative<ManagedSource::CompanyInternal>(managed) ||
            std::holds_alternative<ManagedSource::DevelopmentBuild>(managed)) {
            return UpdateChannel::managedElsewhere;
        }
        if (std::holds_alternative<ManagedSource::Discontinued>(managed)) {
            return UpdateChannel::curated;
        }
        if (std::holds_alternative<ManagedSource::AppStore>(managed)) {
            return UpdateChannel::appStore;
        }
    }
    if (row.app.hasMASReceipt) {
        return UpdateChannel::appStore;
    }
    const bool setappManaged =
        row.managedBy && std::holds_alternative<ManagedSource::Setapp>(row.managedBy->value());
    if (setappManaged || row.app.isSetappManaged) {
        return UpdateChannel::appStore;
    }
    if (row.resolvedBy) {
        return sectionChannel(*row.resolvedBy);
    }
    return row.app.sparkleFeedURL ? UpdateChannel::sparkle : UpdateChannel::uncovered;
}

InstallOrigin DigestModel::origin(const ScanResult::StoredStatus& row) {
    return row.app.installOrigin();
}

bool DigestModel::isPackage(const AvailableUpdate& update) {
    return PackageReview::isPackage(update.release.downloadURL);
}

std::map<UpdateChannel, std::size_t> DigestModel::sourceCounts(const ScanResult& scan) {
    std::map<UpdateChannel, std::size_t> counts;
    for (const auto& row : scan.statuses) {
        ++counts[channel(row)];
    }
    return counts;
}

std::map<InstallOrigin, std::size_t> DigestModel::originCounts(const ScanResult& scan) {
    std::map<InstallOrigin, std::size_t> counts;
    for (const auto& row : scan.statuses) {
        ++counts[origin(row)];
    }
    return counts;
}

std::vector<SourceSection> DigestModel::sourceSections(const std::vector<DigestItem>& items) {
    std::vector<SourceSection> sections;
    for (auto& [channel, rows] :
         bySource(items, [](const DigestItem& item) { return item.update.channel; })) {
        sections.push_back(SourceSection{channel, std::move(rows)});
    }
    return sections;
}

std::vector<LedgerGroup> DigestModel::ledgerGroups(const ScanResult& scan,
                                                   const UpdatePreferences& preferences,
                                                   Date now) {
    std::vector<LedgerGroup> groups;
    for (auto& [channel, updates] :
         bySource(AppListModel::offeredUpdates(scan, preferences, now),
                  [](const AvailableUpdate& update) { return update.channel; })) {
        groups.push_back(LedgerGroup{channel, std::move(updates)});
    }
    return groups;
}

std::vector<DigestItem> ListedRows::inOrder() const {
    std::vector<DigestItem> all;
    all.reserve(attention.size() + plain.size() + notCounted.size());
    all.insert(all.end(), attention.begin(), attention.end());
    all.insert(all.end(), plain.begin(), plain.end());
    all.insert(all.end(), notCounted.begin(), notCounted.end());
    return all;
}

std::optional<std::string> ListedRows::notCountedFooter() const {
    bool phone = false;
    bool mac = false;
    bool reported = false;
    for (const auto& item : notCounted) {
        if (item.update.channel == UpdateChannel::community) {
            reported = true;
        } else if (item.update.release.storeRecordIsIOSApp.value_or(false)) {
            phone = true;
        } else {
            mac = true;
        }
    }
    std::string footer;
    const auto add = [&footer](const std::string& sentence) {
        if (!footer.empty()) {
            footer += ' ';
        }
        footer += sentence;
    };
    if (phone) {
        add(tr("The App Store lists a newer version of these iPhone and iPad apps, and this Mac's "
               "App Store is not offering it, or Quellmark cannot confirm that it is. They are "
               "counted once it is offered here."));
    }
    if (mac) {
        add(tr("The App Store lists a newer version of these Mac apps, and this Mac's App Store "
               "is not offering it. They are counted once it is offered here."));
    }
    if (reported) {
        add(tr("Other Macs reported a newer version of these apps, and no source Quellmark "
               "checks offers it yet. They are counted once one does. Quellmark never installs a "
               "reported version."));
    }
    if (footer.empty()) {
        return std::nullopt;
    }
    return footer;
}

}  // namespace quellmark
