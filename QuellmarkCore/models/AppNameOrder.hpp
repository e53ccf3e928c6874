#pragma once
// The one order in which applications and their identifiers are shown by name: the application
// list and scan rows, the changed applications between scans, the digest, the settings lists.
//
// Names compare the way a file manager compares them for people, in the user's locale: accents
// and case matter only after the letters themselves, and runs of digits compare by value ("App 2"
// before "App 10"). That is an ICU collator with numeric ordering; names it cannot tell apart at
// all (canonically equal texts) are "same". Ties are then settled by a tie-break and finally by
// input position, so every sort is a strict total order: the same result on every run and for any
// sorting method, and items that nothing tells apart keep their input order.
//
// "Text order" (the tie-breaks) is the locale-free comparison of two texts by their Unicode scalar
// values after canonical normalisation, case-sensitive.
//
// Thread contract: static functions without shared mutable state; any thread. Each thread keeps
// its own collator, cloned from one made for the locale that was current on first use.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "QuellmarkCore/support/ComparisonResult.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

/// A scan row: anything with an `app` that has an `id`, a `path` URL and a `displayName()`.
template <class Row>
concept NamedAppRow = requires(const Row& row) {
    { row.app.id } -> std::convertible_to<std::string_view>;
    { row.app.path } -> std::convertible_to<const Url&>;
    { row.app.displayName() } -> std::convertible_to<std::string>;
};

class AppNameOrder {
  public:
    AppNameOrder() = delete;

    /// The localized comparison of two names (ascending: `a` comes first).
    static ComparisonResult compare(std::string_view a, std::string_view b);
    /// `compare` gives ascending.
    static bool precedes(std::string_view a, std::string_view b);
    /// Text order: `a` is less than `b` by Unicode scalars after canonical normalisation.
    static bool textPrecedes(std::string_view a, std::string_view b);

    /// The items in name order. `name` is called once per item. `tieBreak(a, b)`, when given,
    /// says whether `a` must come before `b` among items of the same name; it must be a strict
    /// order. Items still tied keep their input order.
    template <class T, class NameFn>
    static std::vector<T> sorted(
        const std::vector<T>& items, NameFn&& name,
        std::type_identity_t<std::function<bool(const T&, const T&)>> tieBreak = {}) {
        return sorted(std::vector<T>(items), std::forward<NameFn>(name), std::move(tieBreak));
    }
    /// As above, moving the items rather than copying them: a pass's rows are large, and a copy
    /// of all of them is the peak of the pass's memory.
    template <class T, class NameFn>
    static std::vector<T> sorted(
        std::vector<T>&& items, NameFn&& name,
        std::type_identity_t<std::function<bool(const T&, const T&)>> tieBreak = {}) {
        std::vector<std::string> names;
        names.reserve(items.size());
        for (const auto& item : items) {
            names.emplace_back(std::invoke(name, item));
        }
        std::function<bool(std::size_t, std::size_t)> byIndex;
        if (tieBreak) {
            byIndex = [&](std::size_t a, std::size_t b) { return tieBreak(items[a], items[b]); };
        }
        std::vector<T> out;
        out.reserve(items.size());
        for (std::size_t index : orderByName(names, byIndex)) {
            out.push_back(std::move(items[index]));
        }
        return out;
    }

    /// Scan rows in order of their applications' display names, then by identifier, then by
    /// path (two copies of one application).
    template <NamedAppRow Row>
    static std::vector<Row> sorted(const std::vector<Row>& rows) {
        return sorted(std::vector<Row>(rows));
    }
    template <NamedAppRow Row>
    static std::vector<Row> sorted(std::vector<Row>&& rows) {
        return sorted(
            std::move(rows), [](const Row& row) { return std::string(row.app.displayName()); },
            [](const Row& a, const Row& b) {
                return appPrecedes(a.app.id, a.app.path, b.app.id, b.app.path);
            });
    }

    /// The tie-break of scan rows: by identifier in text order; equal identifiers by path text.
    static bool appPrecedes(std::string_view idA, const Url& pathA, std::string_view idB,
                            const Url& pathB);

    /// Identifiers in order of their shown names; one without a shown name stands for itself.
    /// Ties by identifier in text order.
    static std::vector<std::string> identifiers(
        const std::vector<std::string>& ids,
        const std::function<std::optional<std::string>(const std::string&)>& shownAs);

  private:
    /// Input positions in name order.
    static std::vector<std::size_t> orderByName(
        const std::vector<std::string>& names,
        const std::function<bool(std::size_t, std::size_t)>& tieBreak);
};

}  // namespace quellmark
