#pragma once
// The decisions behind the Digest page's header: which empty state the update list shows, which
// header state applies, the clause about the last check, and how the parts of a header line are
// joined. The page supplies the wording, the date format, the buttons and the counts.
//
// Thread contract: static pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class DigestPane {
  public:
    DigestPane() = delete;

    /// The update list's empty state.
    enum class Empty {
        none,       // rows are visible, or there is nothing to say
        noMatches,  // the search matches no row
        allHidden,  // rows exist but the person's filter hides them all
        caughtUp,   // a finished check found nothing waiting
    };

    /// The header's state.
    enum class Header {
        checkDidNotFinish,
        running,    // an update run is going on
        scanning,   // a check is going on with nothing yet to show beside it
        picked,     // rows are ticked to update
        selection,  // several rows are selected
        resting,
    };

    /// The clause about the last check.
    struct CheckedClause {
        enum class Kind { checked, scanning, notCheckedYet };
        Kind kind = Kind::notCheckedYet;
        Date date{};  // for `checked` only

        static CheckedClause checked(Date at) { return {Kind::checked, at}; }
        static CheckedClause scanning() { return {Kind::scanning, Date{}}; }
        static CheckedClause notCheckedYet() { return {Kind::notCheckedYet, Date{}}; }

        friend bool operator==(const CheckedClause& a, const CheckedClause& b) {
            return a.kind == b.kind && (a.kind != Kind::checked || a.date == b.date);
        }
    };

    /// Space, middle dot, space: between the parts of a header line.
    static constexpr std::string_view lineSeparator = " \u00B7 ";

    static Empty empty(std::int64_t visibleRows, std::int64_t hiddenRows, bool searching,
                       bool hasResult, bool scanning, bool scanFailed);
    /// A failed check takes the header even during a run; a check does not take it while an
    /// earlier result with waiting updates is shown.
    static Header header(bool scanFailed, bool running, bool scanning, bool hasResult,
                         std::int64_t waiting, std::int64_t selected, std::int64_t picked);
    /// None for the headers that say what is going on; otherwise the last check's clause.
    static std::optional<CheckedClause> checkedClause(Header header, bool scanning,
                                                      std::optional<Date> lastChecked);
    /// The present, non-empty parts joined by `lineSeparator`; none when no part is left.
    static std::optional<std::string> headerLine(const std::optional<std::string>& leading,
                                                 const std::optional<std::string>& then);
};

}  // namespace quellmark
