#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"

#include "QuellmarkCore/support/TextValue.hpp"
#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/viewmodels/DatedFirstOrder.hpp"

#include <algorithm>
#include <set>

namespace quellmark {

UpdateNameRank::UpdateNameRank(const std::vector<DigestItem>& items) {
    std::vector<const DigestItem*> pointers;
    pointers.reserve(items.size());
    for (const auto& item : items) {
        pointers.push_back(&item);
    }
    const auto sorted = AppNameOrder::sorted(
        std::move(pointers), [](const DigestItem* item) { return item->update.app.displayName(); },
        [](const DigestItem* const& a, const DigestItem* const& b) {
            return AppNameOrder::textPrecedes(a->update.app.id, b->update.app.id);
        });
    std::set<std::string, std::less<>> repeated;
    for (std::size_t place = 0; place < sorted.size(); ++place) {
        const std::string& id = sorted[place]->update.app.id;
        if (!places.emplace(id, place).second) {
            repeated.insert(id);
        }
    }
    // Two copies of one application cannot be told apart by id: they fall back to their names.
    for (const auto& id : repeated) {
        places.erase(id);
    }
}

ComparisonResult UpdateNameRank::compare(const DigestItem& a, const DigestItem& b) const {
    const std::string& idA = a.update.app.id;
    const std::string& idB = b.update.app.id;
    if (!places.empty()) {
        const auto placeA = places.find(idA);
        const auto placeB = places.find(idB);
        if (placeA != places.end() && placeB != places.end()) {
            if (placeA->second == placeB->second) {
                return ComparisonResult::same;
            }
            return placeA->second < placeB->second ? ComparisonResult::ascending
                                                   : ComparisonResult::descending;
        }
    }
    const auto byName = AppNameOrder::compare(a.update.app.displayName(), b.update.app.displayName());
    if (byName != ComparisonResult::same) {
        return byName;
    }
    if (idA == idB) {
        return ComparisonResult::same;
    }
    return AppNameOrder::textPrecedes(idA, idB) ? ComparisonResult::ascending
                                                : ComparisonResult::descending;
}

std::string_view UpdateListOrder::rawValue() const noexcept {
    return value == newestFirst ? "newestFirst" : "name";
}

std::optional<UpdateListOrder> UpdateListOrder::fromRawValue(std::string_view text) {
    return choiceWithRawValue<UpdateListOrder>(text);
}

std::optional<Date> UpdateListOrder::date(const AvailableUpdate& update,
                                          const FirstSeenOffers& firstSeen) {
    if (update.release.storeReleasedAt) {
        return update.release.storeReleasedAt;
    }
    return firstSeen.date(update);
}

std::vector<DigestItem> UpdateListOrder::ordered(const std::vector<DigestItem>& items,
                                                 const FirstSeenOffers& firstSeen,
                                                 const UpdateNameRank* names) const {
    std::optional<UpdateNameRank> own;
    if (!names) {
        own.emplace(items);
        names = &*own;
    }
    std::vector<std::optional<Date>> dates(items.size());
    if (value == newestFirst) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            dates[i] = date(items[i].update, firstSeen);
        }
    }
    const auto order = datedFirstOrder(
        dates, [&](std::size_t a, std::size_t b) { return names->compare(items[a], items[b]); });
    std::vector<DigestItem> out;
    out.reserve(items.size());
    for (const std::size_t index : order) {
        out.push_back(items[index]);
    }
    return out;
}

}  // namespace quellmark
