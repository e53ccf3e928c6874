#include "QuellmarkCore/viewmodels/AppListOrder.hpp"

#include "QuellmarkCore/support/TextValue.hpp"
#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/DatedFirstOrder.hpp"


namespace quellmark {

std::string_view AppListOrder::rawValue() const noexcept {
    return value == lastUpdated ? "lastUpdated" : "name";
}

std::optional<AppListOrder> AppListOrder::fromRawValue(std::string_view text) {
    return choiceWithRawValue<AppListOrder>(text);
}

std::vector<AppListModel::Section> AppListOrder::ordered(
    const std::vector<AppListModel::Section>& sections, const LastUpdatedDates& lastUpdated) const {
    if (value == name) {
        return sections;
    }
    std::vector<AppListModel::Section> out;
    out.reserve(sections.size());
    for (const auto& section : sections) {
        const auto& rows = section.rows;
        std::vector<std::optional<Date>> dates(rows.size());
        std::vector<std::string> names(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (const auto found = lastUpdated.find(rows[i].app.id); found != lastUpdated.end()) {
                dates[i] = found->second;
            }
            names[i] = rows[i].app.displayName();
        }
        const auto order = datedFirstOrder(dates, [&](std::size_t a, std::size_t b) {
            return AppNameOrder::compare(names[a], names[b]);
        });
        AppListModel::Section reordered{section.title, {}, section.status};
        reordered.rows.reserve(rows.size());
        for (const std::size_t index : order) {
            reordered.rows.push_back(rows[index]);
        }
        out.push_back(std::move(reordered));
    }
    return out;
}

std::string AppListOrder::note(std::string_view day) {
    return wording::filled("Updated %@", {day});
}

std::optional<std::string> AppListOrder::line(const std::optional<std::string>& text,
                                              const std::optional<std::string>& note) {
    if (!note) {
        return text;
    }
    if (!text || text->empty()) {
        return note;
    }
    return *text + " \u00B7 " + *note;
}

LastUpdatedDates AppLastUpdated::installed(const std::vector<HistoryRecord>& history) {
    LastUpdatedDates latest;
    for (const auto& record : history) {
        if (record.outcome.kind != HistoryRecord::Outcome::Kind::installed) {
            continue;
        }
        const auto [entry, added] = latest.emplace(record.bundleID, record.date);
        if (!added && record.date > entry->second) {
            entry->second = record.date;
        }
    }
    return latest;
}

std::optional<Date> AppLastUpdated::date(std::optional<Date> installed,
                                         std::optional<Date> modified, Date now) {
    if (modified && *modified > now) {
        modified.reset();
    }
    if (installed && modified) {
        return std::max(*installed, *modified);
    }
    return installed ? installed : modified;
}

LastUpdatedDates AppLastUpdated::dates(const std::vector<InstalledApp>& apps,
                                       const std::vector<HistoryRecord>& history,
                                       const ModifiedReader& modified, Date now) {
    const LastUpdatedDates fromHistory = installed(history);
    LastUpdatedDates out;
    for (const auto& app : apps) {
        std::optional<Date> recorded;
        if (const auto found = fromHistory.find(app.id); found != fromHistory.end()) {
            recorded = found->second;
        }
        const auto date = AppLastUpdated::date(recorded, modified ? modified(app.path) : std::nullopt, now);
        if (date) {
            out.insert_or_assign(app.id, *date);
        } else if (const auto earlier = out.find(app.id); earlier != out.end()) {
            out.erase(earlier);
        }
    }
    return out;
}

}  // namespace quellmark
