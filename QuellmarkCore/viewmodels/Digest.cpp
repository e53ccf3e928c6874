#include "QuellmarkCore/viewmodels/Digest.hpp"

#include "QuellmarkCore/models/VersionJump.hpp"

#include <algorithm>
#include <cmath>

namespace quellmark {
namespace {

bool isStore(const AvailableUpdate& update) { return update.channel == UpdateChannel::appStore; }

std::vector<DigestItem> joined(const std::vector<DigestItem>& a, const std::vector<DigestItem>& b) {
    std::vector<DigestItem> all;
    all.reserve(a.size() + b.size());
    all.insert(all.end(), a.begin(), a.end());
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

bool passesRunChecks(const AvailableUpdate& update, bool includingMajors) {
    return !VersionJump::isImplausible(update) && (includingMajors || !update.isMajorUpgrade());
}

}  // namespace

Digest::Digest(std::vector<DigestItem> needsAttention, std::vector<DigestItem> straightforward,
               std::size_t uncoveredCount, std::int64_t knownBytes, std::size_t passwordCount,
               std::size_t storeCount, Settled settled, std::vector<PinnedUpdate> pinned)
    : needsAttention(std::move(needsAttention)),
      straightforward(std::move(straightforward)),
      uncoveredCount(uncoveredCount),
      knownBytes(knownBytes),
      passwordCount(passwordCount),
      storeCount(storeCount),
      settled(std::move(settled)),
      nameRank(joined(this->needsAttention, this->straightforward)),
      pinned(std::move(pinned)) {}

std::vector<const DigestItem*> Digest::allItems() const {
    std::vector<const DigestItem*> all;
    all.reserve(needsAttention.size() + straightforward.size());
    for (const auto& item : needsAttention) {
        all.push_back(&item);
    }
    for (const auto& item : straightforward) {
        all.push_back(&item);
    }
    return all;
}

std::vector<const DigestItem*> Digest::waitingItems() const {
    auto items = allItems();
    std::erase_if(items, [this](const DigestItem* item) { return !isWaiting(item->update); });
    return items;
}

bool Digest::isWaiting(const AvailableUpdate& update) const { return update.isWaiting(settled); }

std::size_t Digest::waitingCount(const std::vector<AvailableUpdate>& updates) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        updates, [this](const AvailableUpdate& update) { return isWaiting(update); }));
}

std::size_t Digest::totalCount() const { return waitingItems().size(); }

std::vector<AvailableUpdate> Digest::allUpdates() const {
    std::vector<AvailableUpdate> updates;
    for (const DigestItem* item : waitingItems()) {
        if (!isStore(item->update)) {
            updates.push_back(item->update);
        }
    }
    return updates;
}

std::vector<AvailableUpdate> Digest::waitingUpdates() const {
    std::vector<AvailableUpdate> updates = allUpdates();
    for (const DigestItem* item : waitingItems()) {
        if (isStore(item->update)) {
            updates.push_back(item->update);
        }
    }
    return updates;
}

std::vector<AvailableUpdate> Digest::waitingUpdates(UpdateListOrder order,
                                                    const FirstSeenOffers& firstSeen) const {
    std::vector<DigestItem> direct;
    std::vector<DigestItem> store;
    for (const DigestItem* item : waitingItems()) {
        (isStore(item->update) ? store : direct).push_back(*item);
    }
    std::vector<AvailableUpdate> updates;
    updates.reserve(direct.size() + store.size());
    for (const auto* part : {&direct, &store}) {
        for (auto& item : order.ordered(*part, firstSeen, &nameRank)) {
            updates.push_back(std::move(item.update));
        }
    }
    return updates;
}

std::vector<AvailableUpdate> Digest::majorUpgrades() const {
    std::vector<AvailableUpdate> updates;
    for (const DigestItem* item : allItems()) {
        if (item->update.isMajorUpgrade()) {
            updates.push_back(item->update);
        }
    }
    return updates;
}

std::vector<AvailableUpdate> Digest::majorUpgrades(const Settled& excludingRoutine) const {
    auto updates = majorUpgrades();
    std::erase_if(updates, [&](const AvailableUpdate& update) {
        return excludingRoutine.contains(update.app.id);
    });
    return updates;
}

std::vector<AvailableUpdate> Digest::runnableUpdates(bool includingMajors,
                                                     const UpdateTest& storeInApp) const {
    std::vector<AvailableUpdate> runnable;
    for (const DigestItem* item : waitingItems()) {
        const AvailableUpdate& update = item->update;
        if (!isStore(update) && update.release.downloadURL && !update.unverifiable &&
            !update.refusal && passesRunChecks(update, includingMajors)) {
            runnable.push_back(update);
        }
    }
    for (const DigestItem* item : waitingItems()) {
        const AvailableUpdate& update = item->update;
        if (isStore(update) && passesRunChecks(update, includingMajors) && storeInApp &&
            storeInApp(update)) {
            runnable.push_back(update);
        }
    }
    return runnable;
}

std::vector<DigestItem> Digest::decisions(const UpdateTest& handsOffToVendor) const {
    std::vector<DigestItem> waiting;
    for (const auto& item : needsAttention) {
        const bool decides =
            item.attention == UpdateAttention::identityChanged ||
            (item.attention == UpdateAttention::needsVendorInstaller && handsOffToVendor &&
             handsOffToVendor(item.update) && !item.opensForReview);
        if (decides) {
            waiting.push_back(item);
        }
    }
    return waiting;
}

bool Digest::allBlocked(const UpdateTest& handsOffToVendor) const {
    if (totalCount() == 0 || !straightforward.empty()) {
        return false;
    }
    return needsAttention.size() == decisions(handsOffToVendor).size();
}

std::int64_t Digest::estimatedMinutes(std::int64_t bytesPerSecond) const {
    if (knownBytes <= 0 || bytesPerSecond <= 0) {
        return 1;
    }
    const double minutes =
        std::ceil(static_cast<double>(knownBytes) / static_cast<double>(bytesPerSecond) / 60.0);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(minutes));
}

ListedRows Digest::listedRows(const ItemTest& matching, bool hidingSelfUpdating) const {
    const auto shown = [&](const DigestItem& item) {
        return (!matching || matching(item)) &&
               !(hidingSelfUpdating && item.update.selfUpdatingHint);
    };
    ListedRows rows;
    std::vector<DigestItem> notCountedPlain;
    for (const auto& item : needsAttention) {
        if (shown(item)) {
            (item.update.countsAsWaiting() ? rows.attention : rows.notCounted).push_back(item);
        }
    }
    for (const auto& item : straightforward) {
        if (shown(item)) {
            (item.update.countsAsWaiting() ? rows.plain : notCountedPlain).push_back(item);
        }
    }
    rows.notCounted.insert(rows.notCounted.end(), notCountedPlain.begin(), notCountedPlain.end());
    return rows;
}

bool Digest::handledWithoutAsking(const std::vector<DigestItem>& items) {
    return std::ranges::none_of(items, [](const DigestItem& item) {
        const AvailableUpdate& update = item.update;
        return !isStore(update) &&
               (!update.release.downloadURL || update.unverifiable || update.refusal);
    });
}

}  // namespace quellmark
