#pragma once
// The model of the All Apps list: every application of the latest scan in one list, searched,
// filtered by status, grouped by source or by status or not at all, with one resting line under
// each application's name; the subtitle of a failed check, the list's toggles, the rows a row
// action applies to and the update the shortcut to proceed installs. Also the rules every list
// shares about which updates of a scan are offered and which of them wait, and the version-first
// row text.
//
// Thread contract: static pure functions; any thread. Nothing reads the clock: `now` is the
// caller's.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/AppListStatus.hpp"

namespace quellmark {

struct UpdatePreferences;

class AppListModel {
  public:
    using Settled = std::set<std::string, std::less<>>;

    /// One section of the list: a heading (empty for the single section of an ungrouped list),
    /// its rows in list order, and its status in the status grouping.
    struct Section {
        std::string title;
        std::vector<ScanResult::StoredStatus> rows;
        std::optional<AppListStatus> status;

        friend bool operator==(const Section&, const Section&) = default;
    };

    /// The line under an application's name while no update work is under way for it.
    struct RestingLine {
        std::string text;
        /// The line reports a failed check; the row draws it as a warning.
        bool warns = false;
        /// A longer explanation offered as the line's help text.
        std::optional<std::string> help;

        friend bool operator==(const RestingLine&, const RestingLine&) = default;
    };

    /// User-defaults keys of the list's toggles, with their defaults.
    static constexpr const char* groupBySourceKey = "groupBySource";
    static constexpr bool groupBySourceDefault = false;
    static constexpr const char* groupByStatusKey = "groupAllAppsByStatus";
    static constexpr bool groupByStatusDefault = true;
    static constexpr const char* hideSelfUpdatingKey = "hideAppsThatUpdateThemselves";
    static constexpr bool hideSelfUpdatingDefault = false;

    using Row = ScanResult::StoredStatus;
    using Selection = std::set<std::string, std::less<>>;
    /// Whether the program can install an App Store update through its own App Store route.
    using StoreInApp = std::function<bool(const AvailableUpdate&)>;

    /// The subtitle of a failed check: the sources that failed (by their channels' names), with
    /// the reason when one source failed and its report gives one; else the row's error.
    static std::optional<std::string> failureSubtitle(const Row& row);
    /// The row's resting line, the first of the list's rules that applies; none for a row that
    /// offers an update and has no failure or hold. `hold` is the controller's note for a row it
    /// or a version pin holds back, `requestLine` its coverage-request line for an uncovered
    /// row, `onMajorVersions` whether the row stands on the page of announced major versions.
    static std::optional<RestingLine> restingLine(const Row& row,
                                                  const std::optional<std::string>& hold,
                                                  const std::optional<std::string>& requestLine,
                                                  bool onMajorVersions);

    /// The row's application updates itself (its kind, or its update's hint).
    static bool updatesItself(const Row& row);
    static bool updatesItself(const AvailableUpdate& update);

    /// The rows with every update the preferences do not offer now shown as up to date (the
    /// row keeps its application, update and failed sources and nothing else).
    static std::vector<Row> listed(const std::vector<Row>& rows,
                                   const UpdatePreferences& preferences, Date now);
    /// The list's sections: the search (spaces and tabs trimmed, any case) over display name,
    /// name and identifier, then the hiding of self-updating applications and the status
    /// filter, in name order; grouped by source (which wins), by status, or one untitled
    /// section, or no section at all when no row is left.
    static std::vector<Section> build(const ScanResult& scan, std::string_view filter,
                                      const UpdatePreferences& preferences, bool groupedBySource,
                                      bool groupedByStatus, AppListShow showing,
                                      bool hidingSelfUpdating, Date now);
    /// The rows of one source only, in sections that keep their titles and order; sections left
    /// without rows are dropped. No source: the sections as they are.
    static std::vector<Section> narrowed(const std::vector<Section>& sections,
                                         std::optional<UpdateChannel> source);
    /// The rows of a list that is exactly one untitled section, listed without headings.
    static std::optional<std::vector<Row>> flatRows(const std::vector<Section>& sections);

    /// The row's update when the shortcut to proceed may install it: not an implausible jump,
    /// not ignored (by identifier or Finder tag); an App Store update as `storeInApp` says,
    /// any other when it can be installed and Setapp does not manage the application.
    static std::optional<AvailableUpdate> shortcutUpdate(const Row& row,
                                                         const UpdatePreferences& preferences,
                                                         const StoreInApp& storeInApp);
    /// The identifiers a row action applies to: the whole selection (in identifier order) when
    /// it holds two or more and the clicked row, else the clicked row alone.
    static std::vector<std::string> actionTargets(std::string_view clicked,
                                                  const Selection& selection);

    /// The updates of the scan's rows, whatever their kind, in scan order, that the preferences
    /// offer to the person now.
    static std::vector<AvailableUpdate> offeredUpdates(const ScanResult& scan,
                                                       const UpdatePreferences& preferences,
                                                       Date now);
    /// The offered updates that wait: not settled, not reported by other Macs, and offered here
    /// by the App Store when it is the source.
    static std::vector<AvailableUpdate> countedUpdates(const ScanResult& scan,
                                                       const UpdatePreferences& preferences,
                                                       const Settled& settled, Date now);
    /// How many updates wait: the Dock badge, the updates-found notice, the recount.
    static std::size_t updateCount(const ScanResult& scan, const UpdatePreferences& preferences,
                                   const Settled& settled, Date now);
    /// The number of rows whose kind is `updateAvailable`.
    static std::size_t updateCount(const ScanResult& scan);

    /// "<installed> · <sentence>" when the installed version is not blank, else the sentence.
    static std::string versionFirst(std::string_view sentence, std::string_view installed);
    /// The row line of a self-updating application whose latest version is numbered
    /// differently from the installed one (see `VersionJump`), the installed version in front.
    static std::string selfUpdatingRowSentence(std::string_view latest, std::string_view installed);
};

}  // namespace quellmark
