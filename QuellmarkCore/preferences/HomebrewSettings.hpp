#pragma once
// The Homebrew settings of the preferences turned into answers:
// - `HomebrewForOtherApps`: whether a cask may update an application Homebrew did not install,
//   which applications only Homebrew has, and the texts explaining what the setting holds out;
// - `HomebrewPackageManagement`: package management is off while the Homebrew sidebar row is
//   hidden; which packages wait for an update (for the digest card and the badge numbers), and
//   which an unattended run may update while management is off;
// - `MenuBarPackagesSwitch`: the settings switch that lets the menu-bar count include packages;
// - `HomebrewPasswordRelay` and `HomebrewPasswordRelayStore`: the setting that lets the program
//   ask for Homebrew's administrator password itself, its texts, the one-time settling at
//   start-up, and closures that read and answer it through the preferences file.
//
// The relay stays off until the person answers the offer to switch it on: settling never
// switches it on by itself, on a new Mac or on one where the program ran before.
//
// Scan rows are read through templates (any row with the fields used), so these rules stand
// below the scan coordinator.
// Thread contract: static pure functions, except `settle` and the store, which read and write
// the preferences file and may run on any thread (the store's closures capture only the file's
// location).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewLibraryModel.hpp"
#include "QuellmarkCore/models/HomebrewPolicies.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/preferences/HomebrewWithheldPackages.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdatePreferences;
class UserDefaults;

class HomebrewForOtherApps {
  public:
    HomebrewForOtherApps() = delete;

    /// Homebrew's report is turned off by the setting and names a version it would offer.
    static bool heldOut(const std::optional<std::vector<SourceReport>>& reports);
    template <class Row>
    static bool heldOut(const Row& row) {
        return heldOut(row.sourceReports);
    }
    /// Homebrew may answer for the application: allowed, or Homebrew installed it.
    static bool answers(const InstalledApp& app, bool allowed);
    /// The offer is not Homebrew's, or Homebrew may answer for the application.
    static bool mayOffer(const AvailableUpdate& update, bool allowed);
    static bool suggestsAdoption(const UpdatePreferences& preferences);

    /// Homebrew is the only source that answered for an application it did not install.
    static bool onlyHomebrewHas(const InstalledApp& app, bool managed,
                                const AvailableUpdate* update,
                                const std::optional<std::vector<SourceReport>>& reports);
    template <class Row>
    static bool onlyHomebrewHas(const Row& row) {
        return onlyHomebrewHas(row.app, row.managedBy.has_value(),
                               row.update ? &*row.update : nullptr, row.sourceReports);
    }
    /// Rows whose application is not in `ignoring` and only Homebrew has.
    template <class Scan, class IdSet>
    static std::int64_t onlyHomebrewCount(const Scan& scan, const IdSet& ignoring) {
        std::int64_t count = 0;
        for (const auto& row : scan.statuses) {
            if (!ignoring.contains(row.app.id) && onlyHomebrewHas(row)) {
                ++count;
            }
        }
        return count;
    }

    /// The settings' line on what the setting costs in the last check.
    static std::string costLine(std::int64_t count, bool enabled);
    /// The inspector's line for the Homebrew source the setting turned off.
    static std::string sourceDetail(const std::optional<std::string>& version);
    static std::string uncoveredExplainer();
    /// The row line of an uncovered application that Homebrew has, the installed version first.
    template <class Row>
    static std::optional<std::string> uncoveredRowLine(const Row& row) {
        if (row.kind != decltype(row.kind)::uncovered || !heldOut(row)) {
            return std::nullopt;
        }
        return uncoveredRowLineFor(row.app.shortVersion);
    }
    static std::string heldBackNote();

  private:
    static std::string uncoveredRowLineFor(std::string_view installed);
};

class HomebrewPackageManagement {
  public:
    HomebrewPackageManagement() = delete;

    /// The Homebrew sidebar row is not hidden.
    static bool isOn(const UpdatePreferences& preferences);
    /// No Homebrew installation runs and management is on.
    static bool offersHiding(bool installationRuns, const UpdatePreferences& preferences);

    /// The packages the digest's Homebrew card counts beside `rows`: the model's waiting
    /// packages that no row offers; none while management is off.
    static std::vector<HomebrewPackage> cardPackages(const HomebrewLibraryModel& model,
                                                     const std::vector<AvailableUpdate>& rows,
                                                     const UpdatePreferences& preferences);

    /// The packages of the scan's inventory that wait for an update and that no offered row
    /// already offers, leaving out those of ignored applications and withheld ones; for the
    /// badge and menu-bar numbers. None while management is off. `now` decides the offers.
    template <class Scan>
    static std::vector<HomebrewPackage> waitingPackages(const Scan& scan,
                                                        const UpdatePreferences& preferences,
                                                        Date now) {
        if (!scan.homebrew) {
            return {};
        }
        std::vector<ScanRow> rows;
        rows.reserve(scan.statuses.size());
        for (const auto& status : scan.statuses) {
            rows.push_back(ScanRow{{&status.app, &status.sourceReports},
                                   status.update ? &*status.update : nullptr});
        }
        return waitingPackages(scan.homebrew->packages, rows, preferences, now);
    }

    /// Which packages an unattended Homebrew phase may update: none when Homebrew is not
    /// installed; no restriction (nullopt) while management is on; otherwise only the packages
    /// the updates in `handedToHomebrew` are handed to whose policy is `automatic`.
    static std::optional<std::set<std::string>> automaticScope(
        const UpdatePreferences& preferences, const std::vector<AvailableUpdate>& handedToHomebrew,
        const std::vector<HomebrewPackage>& packages, bool installed,
        const std::function<HomebrewPackagePolicy(const std::string& packageID)>& policy);

  private:
    struct ScanRow {
        HomebrewWithheldPackages::Row row;
        const AvailableUpdate* update;
    };
    static std::vector<HomebrewPackage> waitingPackages(std::vector<HomebrewPackage> packages,
                                                        const std::vector<ScanRow>& rows,
                                                        const UpdatePreferences& preferences,
                                                        Date now);
};

struct MenuBarPackagesSwitch {
    bool isEnabled = false;
    bool isOn = false;
    /// Package management is off, so packages are left to the person.
    bool packagesLeftToYou = false;

    MenuBarPackagesSwitch(bool hasMenuBarItem, const UpdatePreferences& preferences);

    friend bool operator==(const MenuBarPackagesSwitch&, const MenuBarPackagesSwitch&) = default;
};

class HomebrewPasswordRelay {
  public:
    HomebrewPasswordRelay() = delete;

    /// The user-defaults flag set once the setting is settled on this Mac.
    static constexpr std::string_view settledKey = "homebrewPasswordRelaySettled";

    static std::string title();
    static std::string explanation();
    static std::string currentEffect(bool isOn);

    /// Run once per launch by the start-up migration. Marks the setting settled on this Mac and
    /// leaves the relay as the preferences hold it: off until the person answers the offer. A
    /// preferences file that exists but cannot be read leaves the mark unset (false), so the
    /// step repeats at the next launch; the file is never written here.
    static bool settle(const std::filesystem::path& preferencesAt, UserDefaults& defaults,
                       bool quellmarkRanBefore);
    /// The offer to switch the relay on is shown: the relay is off and the offer unanswered.
    static bool offersSwitch(bool relayAllowed, bool offerAnswered);
    /// The run stopped because the relay is off, not because of the person.
    static bool stoppedForTheSwitch(HomebrewPrivilegeFailure::Kind kind, bool relayAllowed);
};

struct HomebrewPasswordRelayStore {
    std::function<bool()> isOn;
    std::function<bool()> offerAnswered;
    /// Records the person's answer; throws StorageFault for a file that cannot be read, or the
    /// write error.
    std::function<void(bool yes)> answer;

    /// Closures that read the file afresh at every call.
    static HomebrewPasswordRelayStore preferences(std::filesystem::path location);
};

}  // namespace quellmark
