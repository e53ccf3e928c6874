#pragma once
// Small Homebrew run facts that the preferences and the runs share: how a package is updated
// (with its titles, stored form and the plan of changing it for many packages at once), and why a
// run could not use an administrator password.
// Thread contract: plain values; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/HomebrewPackage.hpp"

namespace quellmark {

/// How one package is updated: on the person's say-so, unattended, or not at all.
enum class HomebrewPackagePolicy { ask, automatic, hold };

/// The names of the policies and the key the policy store keeps them under.
struct HomebrewPackagePolicies {
    HomebrewPackagePolicies() = delete;

    /// In the order the menus list them.
    static constexpr std::array<HomebrewPackagePolicy, 3> allCases{
        HomebrewPackagePolicy::ask, HomebrewPackagePolicy::automatic, HomebrewPackagePolicy::hold};

    /// "ask", "automatic", "hold".
    static std::string_view rawValue(HomebrewPackagePolicy policy) noexcept;
    /// The policy of an exact raw value; none for any other text.
    static std::optional<HomebrewPackagePolicy> fromRawValue(std::string_view text);
    /// "Ask before updating", "Update automatically", "Hold in Quellmark".
    static std::string title(HomebrewPackagePolicy policy);
    /// The title followed by an ellipsis, for a menu item that asks before it acts.
    static std::string menuTitle(HomebrewPackagePolicy policy);
    /// The standardised path of the `brew` executable, "|" and the package id: one package keeps
    /// separate policies under two installations of Homebrew.
    static std::string key(const std::filesystem::path& executable, std::string_view packageID);
};

/// JSON: the raw value; any other text, or a value that is not a text, throws JsonDecodeError.
void to_json(nlohmann::json& j, HomebrewPackagePolicy policy);
void from_json(const nlohmann::json& j, HomebrewPackagePolicy& policy);

/// One policy set on many packages at once: which change, which already have it, and which are
/// left alone (held in the application unless those are included, or pinned in Homebrew). Each
/// list holds package ids in the order of the packages given.
struct HomebrewPolicyChange {
    HomebrewPackagePolicy policy = HomebrewPackagePolicy::ask;
    std::vector<std::string> changing;
    std::vector<std::string> unchanged;
    std::vector<std::string> held;
    std::vector<std::string> pinned;

    /// Sorts each package into one list: pinned first, then already at `policy`, then held
    /// (unless `includingHeld`), else changing.
    static HomebrewPolicyChange plan(
        HomebrewPackagePolicy policy, const std::vector<HomebrewPackage>& packages,
        const std::function<HomebrewPackagePolicy(const std::string& packageID)>& current,
        bool includingHeld);

    /// Something changes, or held packages could: the confirmation offers its action only then.
    bool hasWork() const;
    /// The entries to store on confirmation: `policy` for every changing id.
    std::map<std::string, HomebrewPackagePolicy> writes() const;
    /// The confirmation's sentence; empty when every list is empty.
    std::string summary() const;

    friend bool operator==(const HomebrewPolicyChange&, const HomebrewPolicyChange&) = default;
};

/// Why a Homebrew run could not use an administrator password.
struct HomebrewPrivilegeFailure {
    enum class Kind { passwordUnavailable, passwordCancelled, passwordRefused };
};

}  // namespace quellmark
