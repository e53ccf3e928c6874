#pragma once
// How an App Store update runs: in place through the privileged installer, by the App Store
// application, or by the user's own store tool in a terminal. `decide` picks between the first
// two (it never gives the terminal route; `alternative` offers that one), and says why an update
// is left to the App Store application.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <set>
#include <vector>

#include "QuellmarkCore/models/StoreOfferVerdict.hpp"

namespace quellmark {

struct AppStoreUpdateRoute {
    enum class StoreReason : std::uint8_t {
        noStoreID,                         // no store identifier, or one out of range
        iOSApp,                            // the store record is an iPhone or iPad app
        notOfferedHere,                    // the store agent does not offer it here
        notWhereTheStoreInstalls,          // the copy is not where the App Store installs
        installerNotSetUp,                 // the privileged installer is not set up
        installerUnavailable,              // the privileged installer cannot be used
        installerDidNotOfferStoreUpdates,  // the installer does not run store updates
        tooLarge,                          // larger than the installer's store download ceiling
    };

    /// A store tool run in the user's terminal, where `sudo` can ask for the password.
    struct Terminal {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        friend bool operator==(const Terminal&, const Terminal&) = default;
    };
    /// The App Store application updates it.
    struct AppStore {
        std::optional<std::int64_t> storeID;
        friend bool operator==(const AppStore&, const AppStore&) = default;
    };
    /// The application updates itself from inside.
    struct InApp {
        std::optional<std::int64_t> storeID;
        friend bool operator==(const InApp&, const InApp&) = default;
    };
    using Route = std::variant<Terminal, AppStore, InApp>;

    /// The privileged installer as the program sees it.
    enum class Installer : std::uint8_t { ready, notSetUp, unavailable };
    /// Whether store updates can run in place through the privileged installer.
    struct InPlaceSupport {
        Installer installer = Installer::unavailable;
        bool offersStoreUpdates = false;
        friend bool operator==(const InPlaceSupport&, const InPlaceSupport&) = default;
        static constexpr InPlaceSupport unavailable() { return {}; }
    };
    /// The route and, exactly when it is not `InApp`, why the update is left to the App Store.
    struct Decision {
        Route route;
        std::optional<StoreReason> reason;
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    /// Store identifiers the installer's store wire takes, and its largest in-place download.
    static constexpr std::int64_t kLargestStoreID = 999'999'999'999;
    static constexpr std::int64_t kLargestInPlaceBytes = 675'000'000;

    /// `existingExecutables` is not consulted; it is taken so that every caller passes the same
    /// facts to `decide` and `alternative`.
    static Decision decide(std::optional<std::int64_t> storeID,
                           const std::set<std::filesystem::path>& existingExecutables,
                           std::optional<std::int64_t> downloadSizeBytes, InPlaceSupport support,
                           bool storeRecordIsIOSApp, std::optional<StoreOfferVerdict> storeOffer,
                           const std::optional<std::filesystem::path>& copyPath);
    /// The terminal route of the first known store tool that exists, running "update" and the
    /// store identifier; none without an identifier, for an iPhone or iPad record, for a copy
    /// the store does not install there, or without a known tool.
    static std::optional<Route> alternative(std::optional<std::int64_t> storeID,
                                            const std::set<std::filesystem::path>& existingExecutables,
                                            bool storeRecordIsIOSApp,
                                            const std::optional<std::filesystem::path>& copyPath);
    /// Directly inside "/Applications", "/System/Volumes/Data/Applications" or a volume's
    /// "Applications" folder (any letter case), named "<something>.app".
    static bool isWhereTheStoreInstalls(const std::filesystem::path& path);

    /// The only store tools a terminal route may name.
    static inline const std::array<std::filesystem::path, 2> knownExecutables = {
        std::filesystem::path("/opt/homebrew/bin/mas"), std::filesystem::path("/usr/local/bin/mas")};
};

/// Every reason in declaration order.
inline constexpr std::array<AppStoreUpdateRoute::StoreReason, 8> kAllStoreReasons = {
    AppStoreUpdateRoute::StoreReason::noStoreID,
    AppStoreUpdateRoute::StoreReason::iOSApp,
    AppStoreUpdateRoute::StoreReason::notOfferedHere,
    AppStoreUpdateRoute::StoreReason::notWhereTheStoreInstalls,
    AppStoreUpdateRoute::StoreReason::installerNotSetUp,
    AppStoreUpdateRoute::StoreReason::installerUnavailable,
    AppStoreUpdateRoute::StoreReason::installerDidNotOfferStoreUpdates,
    AppStoreUpdateRoute::StoreReason::tooLarge,
};

/// The text value: the case name.
std::string_view rawValue(AppStoreUpdateRoute::StoreReason reason);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<AppStoreUpdateRoute::StoreReason> storeReasonFromRawValue(std::string_view text);
/// The row's sentence for the reason; none for the reasons the row does not explain.
std::optional<std::string> rowSentence(AppStoreUpdateRoute::StoreReason reason);

}  // namespace quellmark
