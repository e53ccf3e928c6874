#pragma once
// Why an App Store update is left to the App Store application instead of running in place, and
// the sentence its row shows for that. So far only the reasons; the decision among the routes
// comes with the App Store source.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
