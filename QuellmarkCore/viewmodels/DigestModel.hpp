#pragma once
// The rules every list shares about sources: which update channel an application row belongs to,
// the fixed order of channels and of installation origins, grouping rows by channel and counting
// rows per channel and per origin; and the small records the Digest page lists.
//
// Thread contract: static pure functions and plain values; any thread.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/models/InstallOrigin.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark {

struct UpdatePreferences;
struct KnownAttention;
class Digest;

struct SourceSection {
    UpdateChannel channel = UpdateChannel::uncovered;
    std::vector<DigestItem> rows;
    friend bool operator==(const SourceSection&, const SourceSection&) = default;
};

struct LedgerGroup {
    UpdateChannel channel = UpdateChannel::uncovered;
    std::vector<AvailableUpdate> updates;
    friend bool operator==(const LedgerGroup&, const LedgerGroup&) = default;
};

/// The rows a page lists: counted rows that need attention, counted plain rows, and the rows
/// shown without being counted.
struct ListedRows {
    std::vector<DigestItem> attention;
    std::vector<DigestItem> plain;
    std::vector<DigestItem> notCounted;

    /// `attention`, then `plain`, then `notCounted`.
    std::vector<DigestItem> inOrder() const;
    /// Why the rows that are not counted are shown without counting; none without such rows.
    std::optional<std::string> notCountedFooter() const;

    friend bool operator==(const ListedRows&, const ListedRows&) = default;
};

class DigestModel {
  public:
    using Settled = std::set<std::string, std::less<>>;
    using UpdateTest = std::function<bool(const AvailableUpdate&)>;
    using KnownAttentions = std::map<std::string, KnownAttention>;

    DigestModel() = delete;

    /// The digest of one scan: an item for every offered update (settled ones too) with its
    /// attention, taken from the person's remembered answer for exactly this version or else
    /// from `rules`, and the counts over the updates that wait. `promptless`: installs run
    /// without any password prompt; `passwordMayBeAsked`: the system's prompt may appear.
    /// `routesThroughHomebrew` and `needsAdmin` answer for one update (an empty test is false).
    /// Touches the disk only through `rules.isWritable`.
    static Digest build(const ScanResult& from, const UpdatePreferences& preferences,
                        const AttentionRules& rules, const KnownAttentions& known,
                        bool promptless, bool passwordMayBeAsked, const Settled& settled,
                        const UpdateTest& routesThroughHomebrew, const UpdateTest& needsAdmin,
                        Date now);

    /// The order of channels in source sections and the sidebar; `docker` and `selfUpdater` are
    /// left out (a `selfUpdater` row reads as `sparkle`; `docker` follows the list).
    static const std::vector<UpdateChannel>& channelOrder();
    static const std::vector<InstallOrigin>& originOrder();

    /// The channel a row belongs to.
    static UpdateChannel channel(const ScanResult::StoredStatus& row);
    static InstallOrigin origin(const ScanResult::StoredStatus& row);
    /// The download is an installer package.
    static bool isPackage(const AvailableUpdate& update);

    /// The rows grouped by channel (`selfUpdater` read as `sparkle`), each group in input order,
    /// the groups in `channelOrder` and then the channels it leaves out in declaration order.
    template <class Row, class ChannelOf>
    static std::vector<std::pair<UpdateChannel, std::vector<Row>>> bySource(
        const std::vector<Row>& rows, ChannelOf&& channelOf) {
        std::map<UpdateChannel, std::vector<Row>> groups;
        for (const Row& row : rows) {
            groups[sectionChannel(channelOf(row))].push_back(row);
        }
        std::vector<std::pair<UpdateChannel, std::vector<Row>>> out;
        for (const UpdateChannel channel : fullChannelOrder()) {
            if (auto found = groups.find(channel); found != groups.end()) {
                out.emplace_back(channel, std::move(found->second));
            }
        }
        return out;
    }

    static std::map<UpdateChannel, std::size_t> sourceCounts(const ScanResult& scan);
    static std::map<InstallOrigin, std::size_t> originCounts(const ScanResult& scan);
    static std::vector<SourceSection> sourceSections(const std::vector<DigestItem>& items);
    /// The offered updates of the scan grouped by their channels.
    static std::vector<LedgerGroup> ledgerGroups(const ScanResult& scan,
                                                 const UpdatePreferences& preferences, Date now);

  private:
    static UpdateChannel sectionChannel(UpdateChannel channel) {
        return channel == UpdateChannel::selfUpdater ? UpdateChannel::sparkle : channel;
    }
    /// `channelOrder` followed by the channels it leaves out, in declaration order.
    static const std::vector<UpdateChannel>& fullChannelOrder();
};

}  // namespace quellmark
