#include "QuellmarkCore/models/AppNameOrder.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace quellmark {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::StringPiece piece(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()));
}

// Numeric ordering, and the identical level so that only canonically equal names tie.
// A C or POSIX environment (ICU's "en_US_POSIX", which orders like ASCII) says no locale was
// chosen; the root collation is what people expect there.
std::unique_ptr<icu::Collator> makeCollator() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale& current = icu::Locale::getDefault();
    const bool chosen = std::string_view(current.getVariant()) != "POSIX";
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(chosen ? current : icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !collator) {
        std::abort();  // ICU's root collation data is part of the library
    }
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    collator->setStrength(icu::Collator::IDENTICAL);
    return collator;
}

icu::Collator& collator() {
    static const std::unique_ptr<icu::Collator> prototype = makeCollator();
    thread_local const std::unique_ptr<icu::Collator> local(prototype->clone());
    return *local;
}

std::string nfc(std::string_view text) { return unicode::precomposed(text); }

std::vector<std::uint8_t> sortKey(const std::string& name) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(piece(name));
    icu::Collator& c = collator();
    std::vector<std::uint8_t> key(64);
    std::int32_t needed = c.getSortKey(text, key.data(), static_cast<std::int32_t>(key.size()));
    if (needed > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = c.getSortKey(text, key.data(), needed);
    }
    key.resize(static_cast<std::size_t>(std::max<std::int32_t>(needed, 0)));
    return key;
}

}  // namespace

ComparisonResult AppNameOrder::compare(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator().compareUTF8(piece(a), piece(b), status);
    if (U_FAILURE(status)) {
        return ComparisonResult::same;
    }
    return comparisonFromSign(static_cast<int>(result));
}

bool AppNameOrder::precedes(std::string_view a, std::string_view b) {
    return compare(a, b) == ComparisonResult::ascending;
}

bool AppNameOrder::textPrecedes(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        return a < b;
    }
    // UTF-8 byte order is scalar order.
    return nfc(a) < nfc(b);
}

bool AppNameOrder::appPrecedes(std::string_view idA, const Url& pathA, std::string_view idB,
                               const Url& pathB) {
    if (idA != idB) {
        return textPrecedes(idA, idB);
    }
    return textPrecedes(pathA.path(), pathB.path());
}

std::vector<std::string> AppNameOrder::identifiers(
    const std::vector<std::string>& ids,
    const std::function<std::optional<std::string>(const std::string&)>& shownAs) {
    return sorted(
        ids,
        [&](const std::string& id) {
            std::optional<std::string> shown = shownAs ? shownAs(id) : std::nullopt;
            return shown ? std::move(*shown) : id;
        },
        [](const std::string& a, const std::string& b) { return textPrecedes(a, b); });
}

std::vector<std::size_t> AppNameOrder::orderByName(
    const std::vector<std::string>& names,
    const std::function<bool(std::size_t, std::size_t)>& tieBreak) {
    // One sort key per name: comparing keys gives the collator's answer without re-reading the
    // names at every comparison.
    std::vector<std::vector<std::uint8_t>> keys;
    keys.reserve(names.size());
    for (const auto& name : names) {
        keys.push_back(sortKey(name));
    }
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b]) {
            return keys[a] < keys[b];
        }
        if (tieBreak) {
            if (tieBreak(a, b)) {
                return true;
            }
            if (tieBreak(b, a)) {
                return false;
            }
        }
        return a < b;
    });
    return order;
}

}  // namespace quellmark
