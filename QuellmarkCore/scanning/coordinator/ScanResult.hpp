#pragma once
// The outcome of a scan: one row per installed application with the verdict of its check, what
// Homebrew had installed at the time (or why it could not be read), when the scan finished and a
// revision that orders results (a larger one is newer).
//
// It is the unit the scan coordinator hands out and keeps between launches in "scan.json", so its
// JSON form below is a file format. That file is a cache and is read strictly: a scan time or row
// list that cannot be read, or one unreadable row, rejects the whole file (the next pass rebuilds
// it); only the Homebrew inventory and problem, the revision, a row's managing source and its
// re-read time are read leniently.
//
// Rows of a pass are in name order: `AppNameOrder::sorted` takes a list of rows as it is.
// Thread contract: plain values; every operation returns a new value and leaves its receiver as it
// was; copies go to any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/models/AppStatus.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/ManagedSource.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

namespace SingleAppRescan {
struct Outcome;
}

/// A row's update, held once and shared by every copy of the row: a pass's rows are copied
/// between the pass, the progress band and the store, and the update is most of a row. Reads
/// like an optional; it is never changed in place while shared (`edit()` copies it first).
/// Thread contract: a plain value; copies go to any thread.
class SharedUpdate {
  public:
    SharedUpdate() = default;
    SharedUpdate(std::nullopt_t) noexcept {}
    SharedUpdate(AvailableUpdate update)
        : value_(std::make_shared<AvailableUpdate>(std::move(update))) {}
    SharedUpdate(std::optional<AvailableUpdate> update) {
        if (update) {
            value_ = std::make_shared<AvailableUpdate>(std::move(*update));
        }
    }

    template <class... Args>
    const AvailableUpdate& emplace(Args&&... args) {
        value_ = std::make_shared<AvailableUpdate>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() noexcept { value_.reset(); }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    /// Like `std::optional::value`: throws std::bad_optional_access when there is none.
    const AvailableUpdate& value() const {
        if (!value_) {
            throw std::bad_optional_access();
        }
        return *value_;
    }
    const AvailableUpdate& operator*() const noexcept { return *value_; }
    const AvailableUpdate* operator->() const noexcept { return value_.get(); }
    std::optional<AvailableUpdate> optional() const {
        return value_ ? std::optional<AvailableUpdate>(*value_) : std::nullopt;
    }

    /// The update to change, copied first when another row shares it. Requires a value.
    AvailableUpdate& edit() {
        if (value_.use_count() > 1) {
            value_ = std::make_shared<AvailableUpdate>(*value_);
        }
        return *value_;
    }

    friend bool operator==(const SharedUpdate& a, const SharedUpdate& b) {
        if (a.value_ == b.value_) {
            return true;
        }
        return a.value_ && b.value_ && *a.value_ == *b.value_;
    }

  private:
    std::shared_ptr<AvailableUpdate> value_;
};

struct ScanResult {
    /// One application's row. Its identity (the row ID) is `app.id`.
    struct StoredStatus {
        /// The verdict; written as the case name.
        enum class Kind : std::uint8_t {
            upToDate,
            updateAvailable,
            managed,
            selfUpdating,
            checkFailed,
            uncovered,
        };

        InstalledApp app;
        Kind kind = Kind::uncovered;
        SharedUpdate update;
        std::optional<ManagedSource> managedBy;
        std::optional<std::string> latestSelfUpdating;
        std::optional<UpdateChannel> resolvedBy;
        std::optional<std::string> errorDescription;
        /// The sources that failed while the application was checked; any kind may have some.
        std::vector<std::string> failedSources;
        /// What each source said; absent only in rows read from a file without the key.
        std::optional<std::vector<SourceReport>> sourceReports;
        /// The vendor's page for an application without an answer.
        std::optional<Url> vendorPage;
        /// When the row was last re-read outside a full pass.
        std::optional<Date> rereadAt;

        /// The row for a resolver verdict: each kind fills only the fields it carries (the
        /// update, the managing source, the latest self-updated version, the answering source,
        /// the failure reason; the vendor page only for a failed or uncovered check).
        static StoredStatus fromVerdict(const AppStatus& verdict,
                                        std::vector<std::string> failedSources,
                                        std::vector<SourceReport> sourceReports,
                                        std::optional<Url> vendorPage);

        /// The row with `rereadAt` set; every other field as it was.
        StoredStatus reread(Date at) const;

        /// The facts of this row that the announced-upgrade texts read.
        AnnouncedUpgrade::Row announcementRow() const;

        friend bool operator==(const StoredStatus&, const StoredStatus&) = default;
    };

    Date scannedAt;
    std::vector<StoredStatus> statuses;
    std::optional<HomebrewInventory> homebrew;
    std::optional<UpdateRunDiagnostic> homebrewProblem;
    std::int64_t revision = 0;

    /// With `homebrewProblem` set; the previous inventory is kept.
    ScanResult noting(UpdateRunDiagnostic homebrewProblem) const;
    /// With `homebrew` set and `homebrewProblem` cleared.
    ScanResult replacingHomebrew(HomebrewInventory inventory) const;
    /// The previous result's inventory (none: null) when this one has none and the previous one
    /// has; the receiver's problem stays either way.
    ScanResult carryingForwardHomebrew(const ScanResult* previous) const&;
    /// The same, taking the receiver's rows rather than copying them.
    ScanResult carryingForwardHomebrew(const ScanResult* previous) &&;
    /// The first row with the given row's ID replaced by it, in place; never adds a row.
    ScanResult replacing(const StoredStatus& row) const;
    /// Without every row of that ID.
    ScanResult removing(std::string_view rowID) const;
    /// No source answered for any application: no row is up to date or offers an update, and at
    /// least one check failed. An empty scan did not answer nothing.
    bool answeredNothing() const;

    /// Row ID to the re-read time of rows re-read after `scannedAt` (a later row of one ID wins).
    std::map<std::string, Date> rereadTimes() const;
    /// A one-application rescan's outcome applied: a replaced row (and its Homebrew inventory,
    /// when the rescan read one), a removed row; an unanswered or superseded rescan changes
    /// nothing.
    ScanResult applying(const SingleAppRescan::Outcome& outcome) const;
    /// The rows rewritten within one pass since `earlier`; nothing when `earlier` is absent or
    /// comes from another pass (another scan time or another Homebrew inventory).
    std::optional<std::set<std::string>> rowsRewritten(
        const std::optional<ScanResult>& earlier) const;
    /// Row IDs whose first row differs between the two results, or that only one of them has.
    std::set<std::string> rowsDiffering(const ScanResult& earlier) const;

    friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

std::string_view rawValue(ScanResult::StoredStatus::Kind kind);
/// Exact match of the six case names; anything else gives none.
std::optional<ScanResult::StoredStatus::Kind> storedStatusKindFromRawValue(std::string_view text);

/// JSON: the case name. Reading throws JsonDecodeError for anything else.
void to_json(nlohmann::json& j, ScanResult::StoredStatus::Kind kind);
void from_json(const nlohmann::json& j, ScanResult::StoredStatus::Kind& kind);

/// JSON: the field names as keys; absent optionals left out, `failedSources` always written.
/// Reading throws JsonDecodeError when "app" or "kind" is missing or bad, or when "update",
/// "latestSelfUpdating", "resolvedBy", "errorDescription", "failedSources", "sourceReports" or
/// "vendorPage" holds a bad value; a bad "managedBy" or "rereadAt" reads as absent.
void to_json(nlohmann::json& j, const ScanResult::StoredStatus& row);
void from_json(const nlohmann::json& j, ScanResult::StoredStatus& row);

/// JSON: "scannedAt", "statuses" and "revision" always, "homebrew" and "homebrewProblem" when
/// present. Reading throws JsonDecodeError when "scannedAt" or "statuses" is missing or bad or any
/// row is unreadable; a bad "homebrew" or "homebrewProblem" reads as absent, a missing or bad
/// "revision" as 0.
void to_json(nlohmann::json& j, const ScanResult& result);
void from_json(const nlohmann::json& j, ScanResult& result);

}  // namespace quellmark
