#pragma once
// The Gregorian calendar of one time zone: which hour and day a moment falls on, the start of a
// day, a time of day set on a day, days added, and dates written with a locale's own patterns.
//
// Local times a clock change skips move to the next time that exists; local times it repeats take
// the first occurrence. Moments are handled to the millisecond, as the calendar library keeps them.
// Thread contract: an immutable value (it holds only the zone's name); every call builds its own
// calendar, so copies may be used from any thread at once.

#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class Calendar {
  public:
    /// The person's calendar: the machine's time zone.
    static Calendar current();
    /// The calendar of a named zone ("UTC", "Europe/Berlin"); an unknown name gives UTC.
    static Calendar inZone(std::string_view zoneID);

    const std::string& zoneID() const noexcept { return zone_; }

    struct Components {
        int year = 0;
        int month = 0;  // 1-12
        int day = 0;    // 1-31
        int hour = 0;   // 0-23
        int minute = 0;
        int second = 0;
        friend bool operator==(const Components&, const Components&) = default;
    };
    Components components(Date date) const;
    int hour(Date date) const { return components(date).hour; }
    /// 1 for Sunday to 7 for Saturday.
    int weekday(Date date) const;

    /// Midnight (or the first moment that exists) of the day of `date`.
    Date startOfDay(Date date) const;
    /// `hour`:`minute`:00 on the day of `date`; none when the calendar cannot make it.
    std::optional<Date> settingTime(Date date, int hour, int minute) const;
    /// The same local time `days` days later (earlier for negative); none when it cannot be made.
    std::optional<Date> addingDays(Date date, int days) const;
    bool isSameDay(Date a, Date b) const;
    /// The moment of a local date and time; none when it cannot be made.
    std::optional<Date> date(const Components& local) const;

    /// `date` written with the locale's best pattern for a skeleton ("jmm", "dMMMjmm"), in this
    /// calendar's zone. `locale` empty: the default locale.
    std::string format(Date date, std::string_view skeleton, std::string_view locale = {}) const;

  private:
    explicit Calendar(std::string zone) : zone_(std::move(zone)) {}
    std::string zone_;
};

}  // namespace quellmark
