#pragma once
// What one press of Update All covers: the application updates that can be installed now and,
// under the setting, the Homebrew formulae that wait without an application row (only along
// with at least one application: alone they wait for the Homebrew page). Also how the Homebrew
// card of the Updates page describes that: the sentence under its packages and the control
// beside it.
//
// Thread contract: a plain value and static pure functions; any thread. `homebrewStanding` calls
// its count on the caller's thread, and only when it needs it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewLibraryModel.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"

namespace quellmark {

struct UpdatePreferences;

struct UpdateAllScope {
    /// The sentence under the Homebrew packages of the Updates page.
    enum class CardNote : std::uint8_t {
        notPartOfUpdateAll,  // Update All takes none of them
        allTaken,
        someTaken,
        waitsForApps,  // formulae would go along, but there is no application update to run with
    };
    /// The control beside the card note.
    enum class HomebrewOffer : std::uint8_t {
        include,           // turns `updateAllIncludesHomebrewPackages` on
        changeInSettings,  // opens Settings on its Updates tab
    };
    struct HomebrewStanding {
        CardNote note = CardNote::notPartOfUpdateAll;
        std::optional<HomebrewOffer> offer;  // no control when absent
        friend bool operator==(const HomebrewStanding&, const HomebrewStanding&) = default;
    };

    std::vector<AvailableUpdate> apps;        // installed in this order
    std::vector<HomebrewPackage> formulae;    // updated after the applications

    UpdateAllScope() = default;
    /// These application updates and no formulae.
    explicit UpdateAllScope(std::vector<AvailableUpdate> apps) : apps(std::move(apps)) {}
    /// The waiting formulae go along only when Homebrew is installed, the setting is on and
    /// there is at least one application update.
    UpdateAllScope(std::vector<AvailableUpdate> apps, const HomebrewLibraryModel& library,
                   const UpdatePreferences& preferences, bool homebrewInstalled);

    /// The library's waiting formulae that no application row hands its update to, in library
    /// order; none while the Homebrew sidebar row is hidden. Casks never: a cask that updates an
    /// application is that application's row.
    static std::vector<HomebrewPackage> waitingFormulae(const HomebrewLibraryModel& library,
                                                        const std::vector<AvailableUpdate>& rows,
                                                        const UpdatePreferences& preferences);

    /// The formulae's ids ("formula:" and the full name).
    std::set<std::string> formulaIDs() const;
    /// Applications and formulae together; the Update All button shows it.
    std::size_t count() const { return apps.size() + formulae.size(); }

    static CardNote cardNote(std::int64_t cardPackages, std::int64_t taken);
    static std::optional<HomebrewOffer> homebrewOffer(std::int64_t formulae,
                                                      const UpdatePreferences& preferences);
    /// `formulae` counts the waiting formulae; it is asked only when Update All takes nothing.
    static HomebrewStanding homebrewStanding(std::int64_t cardPackages,
                                             const std::function<std::int64_t()>& formulae,
                                             std::int64_t taken,
                                             const UpdatePreferences& preferences);

    static std::string_view words(CardNote note) noexcept;
    /// The control's title.
    static std::string_view title(HomebrewOffer offer) noexcept;
    static std::string_view help(HomebrewOffer offer) noexcept;

    friend bool operator==(const UpdateAllScope&, const UpdateAllScope&) = default;
};

}  // namespace quellmark
