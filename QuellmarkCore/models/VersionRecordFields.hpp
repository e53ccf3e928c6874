#pragma once
// The fields of the installed-application and release records that the version rules read.
//
// The rules that take a record are templates constrained by these concepts, so they work on the
// records themselves and on anything else with the same fields, and need nothing more of them.

#include <concepts>
#include <string_view>

namespace quellmark {

/// An installed application as far as the version rules read it.
template <class App>
concept InstalledVersionFields = requires(const App& app) {
    { app.bundleID } -> std::convertible_to<std::string_view>;
    { app.shortVersion } -> std::convertible_to<std::string_view>;
    { app.buildVersion } -> std::convertible_to<std::string_view>;
};

/// An installed application as far as the placeholder rules read it (Homebrew's record of it).
template <class App>
concept HomebrewRecordFields = requires(const App& app) {
    { app.shortVersion } -> std::convertible_to<std::string_view>;
    { app.buildVersion } -> std::convertible_to<std::string_view>;
    { app.homebrewToken.has_value() } -> std::convertible_to<bool>;
    { *app.homebrewToken } -> std::convertible_to<std::string_view>;
    { app.homebrewVersion.has_value() } -> std::convertible_to<bool>;
    { *app.homebrewVersion } -> std::convertible_to<std::string_view>;
};

/// A release record as far as the Sparkle build order reads it.
template <class Release>
concept SparkleBuildFields = requires(const Release& release) {
    { release.latestVersion } -> std::convertible_to<std::string_view>;
    { release.buildVersion.has_value() } -> std::convertible_to<bool>;
    { *release.buildVersion } -> std::convertible_to<std::string_view>;
    { release.buildIsSparkleVersion.value_or(false) } -> std::convertible_to<bool>;
};

/// A release record as far as the demo-edition rule reads it: its version and its download
/// address (whose `lastPathComponent()` is the file name).
template <class Release>
concept DemoReleaseFields = requires(const Release& release) {
    { release.latestVersion } -> std::convertible_to<std::string_view>;
    { release.downloadURL.has_value() } -> std::convertible_to<bool>;
    { release.downloadURL->lastPathComponent() } -> std::convertible_to<std::string>;
};

}  // namespace quellmark
