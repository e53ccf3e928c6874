#pragma once
// The order of update rows the person chooses (by name, or newest release first) and the name
// order of one digest's items, computed once so that every ordered list of that digest shares it
// and a comparison while sorting costs two map look-ups.
//
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/ComparisonResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"
#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"

namespace quellmark {

struct UpdateNameRank {
    /// An application's id to its place in name order; an id met more than once has none.
    std::map<std::string, std::size_t, std::less<>> places;

    UpdateNameRank() = default;
    /// Display names in the shared name order, equal names by id in text order, then input order.
    explicit UpdateNameRank(const std::vector<DigestItem>& items);

    /// By place when both ids have one; else by display name, then by id in text order.
    ComparisonResult compare(const DigestItem& a, const DigestItem& b) const;

    friend bool operator==(const UpdateNameRank&, const UpdateNameRank&) = default;
};

struct UpdateListOrder {
    enum Value : std::uint8_t { name, newestFirst };

    /// The user-defaults key that keeps the choice.
    static constexpr const char* storageKey = "updatesSortOrder";
    static constexpr std::array<Value, 2> allCases = {name, newestFirst};

    Value value = name;

    constexpr UpdateListOrder(Value value = name) noexcept : value(value) {}

    std::string_view rawValue() const noexcept;
    /// "name" or "newestFirst"; anything else gives none.
    static std::optional<UpdateListOrder> fromRawValue(std::string_view text);

    /// The items in this order: for `newestFirst` dated items first, later dates first; then by
    /// `names` (a rank of the items themselves when none is given); then by input position.
    std::vector<DigestItem> ordered(const std::vector<DigestItem>& items,
                                    const FirstSeenOffers& firstSeen,
                                    const UpdateNameRank* names = nullptr) const;

    /// The App Store's release date of the offered version, else the offer's first-seen date.
    static std::optional<Date> date(const AvailableUpdate& update,
                                    const FirstSeenOffers& firstSeen);

    friend bool operator==(UpdateListOrder, UpdateListOrder) = default;
};

}  // namespace quellmark
