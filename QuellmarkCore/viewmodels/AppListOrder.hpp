#pragma once
// The order the person picks for the All Apps list, and the dates it orders by.
//
// `AppListOrder` keeps the list's name order, or puts the most recently updated applications
// first within each section (never across sections), and words the small "Updated <day>" note
// rows show. `AppLastUpdated` tells when each installed application was last updated: the later
// of its last installed update in the program's history and its bundle's modification date (one
// in the future is not believed). Applications and history records meet by equal identifiers
// (`InstalledApp::id`, `HistoryRecord::bundleID`).
//
// Thread contract: plain values and pure functions; any thread. `now` is the caller's, and the
// bundle dates come from the caller's reader.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/history/HistoryRecord.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

namespace quellmark {

/// Application identifier to the date of its last update.
using LastUpdatedDates = std::map<std::string, Date, std::less<>>;

struct AppListOrder {
    enum Value : std::uint8_t { name, lastUpdated };

    /// The user-defaults key that keeps the choice; the list starts from `name` without one.
    static constexpr const char* storageKey = "allAppsSortOrder";
    static constexpr std::array<Value, 2> allCases = {name, lastUpdated};

    Value value = name;

    constexpr AppListOrder(Value value = name) noexcept : value(value) {}

    std::string_view rawValue() const noexcept;
    /// "name" or "lastUpdated"; anything else gives none.
    static std::optional<AppListOrder> fromRawValue(std::string_view text);

    /// The sections in this order. `name` returns them as they are; `lastUpdated` reorders the
    /// rows of each section: dated rows first, later dates first, then by display name, then by
    /// their place in the section. Sections, titles and statuses stay.
    std::vector<AppListModel::Section> ordered(const std::vector<AppListModel::Section>& sections,
                                               const LastUpdatedDates& lastUpdated) const;

    /// "Updated <day>", the day already worded by the caller.
    static std::string note(std::string_view day);
    /// A row's text and its note: "<text> · <note>", the note alone when the text is absent or
    /// empty, the text as it is without a note.
    static std::optional<std::string> line(const std::optional<std::string>& text,
                                           const std::optional<std::string>& note);

    friend bool operator==(AppListOrder, AppListOrder) = default;
};

class AppLastUpdated {
  public:
    AppLastUpdated() = delete;

    /// The modification date of the bundle at a location, or none.
    using ModifiedReader = std::function<std::optional<Date>(const Url& bundle)>;

    /// Every application with a date, by identifier. The history is read once and `modified`
    /// is called once per application; of two applications with one identifier the later in
    /// the list decides (one without a date removes the entry).
    static LastUpdatedDates dates(const std::vector<InstalledApp>& apps,
                                  const std::vector<HistoryRecord>& history,
                                  const ModifiedReader& modified, Date now);
    /// Bundle identifier to the latest date of an installed outcome; other outcomes are not
    /// updates.
    static LastUpdatedDates installed(const std::vector<HistoryRecord>& history);
    /// The later of the installed date and the modification date, the latter only when it is
    /// not after `now`.
    static std::optional<Date> date(std::optional<Date> installed, std::optional<Date> modified,
                                    Date now);
};

}  // namespace quellmark
