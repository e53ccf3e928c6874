#pragma once
// What the main window clears of the list state when it arrives at a section of its sidebar. The
// search always goes; the selection goes unless a caller asked to carry it across this one
// arrival (`request`), as when a command shows an application in All Apps.
//
// Thread contract: a plain value; the window's thread.

namespace quellmark {

struct SectionArrival {
    /// Each flag: that part of the list state is to be cleared.
    struct Clearing {
        bool selection = false;
        bool sourceFilter = false;
        bool search = false;
        bool statusFilter = false;
        friend bool operator==(const Clearing&, const Clearing&) = default;
    };

    /// The next arrival keeps the current selection.
    bool carriesSelection = false;

    void request() noexcept { carriesSelection = true; }
    void discard() noexcept { carriesSelection = false; }

    /// Uses up any request. A carried selection into All Apps also clears the status filter, so
    /// the selected row is not filtered out; arriving elsewhere clears the source filter.
    Clearing clearing(bool arrivingAtAllApps) noexcept {
        const bool carried = carriesSelection;
        carriesSelection = false;
        return Clearing{
            .selection = !carried,
            .sourceFilter = !arrivingAtAllApps,
            .search = true,
            .statusFilter = arrivingAtAllApps && carried,
        };
    }
};

}  // namespace quellmark
