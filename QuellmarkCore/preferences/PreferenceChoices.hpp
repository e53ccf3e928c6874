#pragma once
// The enumerations the preferences record stores whose behaviour belongs to the look, the
// notices, unattended runs, Homebrew and coverage requests. Only the cases and raw values live
// here, so that the record and its file can be read and written before that behaviour exists.
// Thread contract: plain values; any thread.

#include <array>
#include <string_view>

#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

/// What unattended runs install.
enum class AutomaticInstallScope { allUpdates, securityUpdatesOnly };
template <>
struct StringEnumNames<AutomaticInstallScope> {
    static constexpr std::array<std::string_view, 2> names{"allUpdates", "securityUpdatesOnly"};
};

/// What happens to Homebrew packages seen for the first time.
enum class HomebrewNewPackagePolicy { ask, automatic };
template <>
struct StringEnumNames<HomebrewNewPackagePolicy> {
    static constexpr std::array<std::string_view, 2> names{"ask", "automatic"};
};

/// The rows of the sidebar, in the order every rule walks them.
enum class SidebarRow {
    connections,
    majorVersions,
    needsAppleSilicon,
    macOS,
    homebrew,
    steam,
    docker,
    audioPlugins,
    aiPlugins,
    screenSavers,
    preferencePanes,
    phoneApps,
    popular,
    security,
    testFlight,
    ignored,
    uncovered,
    fileChanges,
    history,
    sources,
};
template <>
struct StringEnumNames<SidebarRow> {
    static constexpr std::array<std::string_view, 20> names{
        "connections", "majorVersions", "needsAppleSilicon", "macOS",      "homebrew",
        "steam",       "docker",        "audioPlugins",      "aiPlugins",  "screenSavers",
        "preferencePanes", "phoneApps", "popular",           "security",   "testFlight",
        "ignored",     "uncovered",     "fileChanges",       "history",    "sources"};
};

enum class MenuBarIconStyle { logoAndNumber, logoOnly, arrowAndNumber, numberOnly };
template <>
struct StringEnumNames<MenuBarIconStyle> {
    static constexpr std::array<std::string_view, 4> names{"logoAndNumber", "logoOnly",
                                                           "arrowAndNumber", "numberOnly"};
};

enum class MenuBarIconColour { matchMenuBar, accent, quellmarkBlue, orange, red };
template <>
struct StringEnumNames<MenuBarIconColour> {
    static constexpr std::array<std::string_view, 5> names{"matchMenuBar", "accent",
                                                           "quellmarkBlue", "orange", "red"};
};

enum class AppearanceChoice { followSystem, light, dark };
template <>
struct StringEnumNames<AppearanceChoice> {
    static constexpr std::array<std::string_view, 3> names{"followSystem", "light", "dark"};
};

/// What the Dock badge counts.
enum class DockBadgeChoice { allAvailable, installableNow, off };
template <>
struct StringEnumNames<DockBadgeChoice> {
    static constexpr std::array<std::string_view, 3> names{"allAvailable", "installableNow",
                                                           "off"};
};

/// The state of a coverage request for one application.
enum class RequestState { covered, researching, noSource, waiting, vesk, unknown };
template <>
struct StringEnumNames<RequestState> {
    static constexpr std::array<std::string_view, 6> names{"covered", "researching", "no_source",
                                                           "waiting", "vesk",        "unknown"};
};

/// What an update needed from the person.
enum class UpdateAttention { needsPassword, needsVendorInstaller, identityChanged, straightforward };
template <>
struct StringEnumNames<UpdateAttention> {
    static constexpr std::array<std::string_view, 4> names{
        "needsPassword", "needsVendorInstaller", "identityChanged", "straightforward"};
};

/// The two sidebar layouts the settings offer.
enum class LayoutPreset { simple, everything };
template <>
struct StringEnumNames<LayoutPreset> {
    static constexpr std::array<std::string_view, 2> names{"simple", "everything"};
};

/// The rows the simple layout hides: the special pages and `sources`.
bool isAdvancedRow(SidebarRow row) noexcept;

/// The less common settings kept behind the "Advanced" disclosure of a settings tab.
enum class AdvancedSetting {
    runNotices,
    scanLocations,
    excludedLocations,
    homebrewForOtherApps,
    homebrewAppsOnlyThroughHomebrew,
    crowdVersions,
    manualSources,
    gitHubToken,
    releaseChannels,
};
template <>
struct StringEnumNames<AdvancedSetting> {
    static constexpr std::array<std::string_view, 9> names{
        "runNotices",    "scanLocations",  "excludedLocations",
        "homebrewForOtherApps", "homebrewAppsOnlyThroughHomebrew", "crowdVersions",
        "manualSources", "gitHubToken",    "releaseChannels"};
};

/// The settings tabs that carry an "Advanced" disclosure.
enum class AdvancedSettingsGroup { general, updates };
template <>
struct StringEnumNames<AdvancedSettingsGroup> {
    static constexpr std::array<std::string_view, 2> names{"general", "updates"};
};

}  // namespace quellmark
