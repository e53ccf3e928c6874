#include "QuellmarkCore/sources/appstore/AppStoreOfferLedger.hpp"

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/sources/appstore/LenientByteCount.hpp"
#include "QuellmarkCore/sources/appstore/StoreDecimal.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

// A text field of a detail row: trimmed, and absent when empty or still spread over lines.
std::optional<std::string> ledgerRowText(const json::Json& row, std::string_view key) {
    const auto* value = json::detail::member(row, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    std::string text = unicode::trimWhitespaceAndNewlines(value->get_ref<const std::string&>());
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char32_t c : unicode::codePoints(text)) {
        if (unicode::isNewline(c)) {
            return std::nullopt;
        }
    }
    return text;
}

// The store item: a number, or a decimal text; only positive values name an item.
std::optional<std::int64_t> ledgerRowStoreID(const json::Json& row) {
    const auto* value = json::detail::member(row, "item_id");
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<std::int64_t> id = json::detail::decode<std::int64_t>(*value);
    if (!id && value->is_string()) {
        id = appstore_detail::signedDecimal(value->get_ref<const std::string&>());
    }
    if (!id || *id <= 0) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::int64_t> ledgerRowSize(const json::Json& row, std::string_view key) {
    const auto* value = json::detail::member(row, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return value->get<LenientByteCount>().value;
}

// SQLite writes a JSON true as 1, so the flag comes as 0 or 1; a JSON Boolean is read too.
std::optional<bool> ledgerRowRunsOnIntel(const json::Json& row) {
    const auto* value = json::detail::member(row, "mac_runs_on_intel");
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto number = json::detail::decode<std::int64_t>(*value)) {
        if (*number == 0 || *number == 1) {
            return *number == 1;
        }
    }
    return json::detail::decode<bool>(*value);
}

// `later - earlier` compared with a span, exactly and without overflow: dates read from other
// programs' files may lie centuries apart.
__int128 ledgerNanosBetween(Date later, Date earlier) {
    return static_cast<__int128>(later.time_since_epoch().count()) -
           static_cast<__int128>(earlier.time_since_epoch().count());
}

__int128 ledgerNanos(std::chrono::seconds span) {
    return static_cast<__int128>(std::chrono::duration_cast<Date::duration>(span).count());
}

}  // namespace

AppStoreOfferLedger::AppStoreOfferLedger(const std::vector<WaitingUpdate>& waiting,
                                         std::optional<Date> checkedAt)
    : checkedAt_(checkedAt) {
    for (const WaitingUpdate& update : waiting) {
        waiting_.try_emplace(unicode::lowercased(update.bundleID), update);
    }
}

AppStoreOfferLedger::AppStoreOfferLedger(const std::set<std::string>& offeredBundleIDs,
                                         std::optional<Date> checkedAt)
    : checkedAt_(checkedAt) {
    for (const std::string& bundleID : offeredBundleIDs) {
        waiting_.try_emplace(unicode::lowercased(bundleID), WaitingUpdate{.bundleID = bundleID});
    }
}

std::optional<AppStoreOfferLedger::WaitingUpdate> AppStoreOfferLedger::waitingUpdate(
    std::string_view bundleID) const {
    const auto found = waiting_.find(unicode::lowercased(bundleID));
    if (found == waiting_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<AppStoreOfferLedger::WaitingUpdate> AppStoreOfferLedger::waitingUpdates() const {
    std::vector<WaitingUpdate> updates;
    updates.reserve(waiting_.size());
    for (const auto& [key, update] : waiting_) {
        updates.push_back(update);
    }
    return updates;
}

StoreOfferVerdict AppStoreOfferLedger::verdict(std::string_view bundleID,
                                               std::optional<Date> releasedAt, Date now) const {
    if (waitingUpdate(bundleID)) {
        return StoreOfferVerdict::offeredHere;
    }
    if (!checkedAt_) {
        return StoreOfferVerdict::unconfirmed;
    }
    const __int128 age = ledgerNanosBetween(now, *checkedAt_);
    if (age < 0) {
        return StoreOfferVerdict::unconfirmed;
    }
    // However old the check, one made before the release or within a day of it cannot have
    // listed it.
    if (releasedAt && ledgerNanosBetween(*checkedAt_, *releasedAt) < ledgerNanos(listingGrace)) {
        return StoreOfferVerdict::notListedYet;
    }
    if (age < ledgerNanos(freshness)) {
        return StoreOfferVerdict::notOfferedHere;
    }
    return StoreOfferVerdict::unconfirmed;
}

std::optional<StoreOfferVerdict> AppStoreOfferLedger::verdictForMacApp(
    std::string_view bundleID, std::optional<Date> releasedAt, Date now) const {
    if (waitingUpdate(bundleID)) {
        return StoreOfferVerdict::offeredHere;
    }
    if (!releasedAt || !checkedAt_ ||
        ledgerNanosBetween(*checkedAt_, *releasedAt) < ledgerNanos(freshness)) {
        return std::nullopt;
    }
    if (verdict(bundleID, std::nullopt, now) == StoreOfferVerdict::notOfferedHere) {
        return StoreOfferVerdict::notOfferedHere;
    }
    return std::nullopt;
}

std::set<std::string> AppStoreOfferLedger::bundleIDsFromRows(std::string_view rows) {
    std::set<std::string> ids;
    const std::vector<char32_t> scalars = unicode::codePoints(rows);
    std::vector<char32_t> line;
    const auto takeLine = [&] {
        const std::string id = unicode::trimWhitespace(unicode::fromCodePoints(line));
        if (!id.empty()) {
            ids.insert(id);
        }
        line.clear();
    };
    for (const char32_t c : scalars) {
        if (unicode::isNewline(c)) {
            takeLine();
        } else {
            line.push_back(c);
        }
    }
    takeLine();
    return ids;
}

std::optional<std::vector<AppStoreOfferLedger::WaitingUpdate>>
AppStoreOfferLedger::waitingUpdatesFromJSON(std::string_view jsonText) {
    if (unicode::trimWhitespaceAndNewlines(jsonText).empty()) {
        return std::vector<WaitingUpdate>{};
    }
    const auto document = json::parse(jsonText);
    if (!document || !document->is_array()) {
        return std::nullopt;
    }
    std::vector<WaitingUpdate> updates;
    for (const json::Json& row : *document) {
        if (!row.is_object()) {
            return std::nullopt;
        }
        auto bundleID = ledgerRowText(row, "bundle_id");
        if (!bundleID) {
            continue;
        }
        updates.push_back(WaitingUpdate{
            .bundleID = std::move(*bundleID),
            .storeID = ledgerRowStoreID(row),
            .macVersion = ledgerRowText(row, "mac_version"),
            .macSizeBytes = ledgerRowSize(row, "mac_size"),
            .iOSVersion = ledgerRowText(row, "ios_version"),
            .iOSSizeBytes = ledgerRowSize(row, "ios_size"),
            .macRunsOnIntel = ledgerRowRunsOnIntel(row),
        });
    }
    return updates;
}

std::optional<Date> AppStoreOfferLedger::lastCheckFromPreferences(
    std::string_view preferencesBytes) {
    const auto root = plist::parse(preferencesBytes);
    if (!root) {
        return std::nullopt;
    }
    const plist::Value* checked = root->find(kLastCheckKey);
    if (checked == nullptr) {
        return std::nullopt;
    }
    if (const plist::Date* date = checked->as<plist::Date>()) {
        return *date;
    }
    return std::nullopt;
}

}  // namespace quellmark
