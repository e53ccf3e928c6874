#pragma once
// Installed copies whose version is made only of zeros ("0", "0.0.0"), as nightly and development
// builds report: such a version names no release, so nothing is offered unless Homebrew recorded
// a real version for the copy.
//
// The forms that take an installed application read its `shortVersion`, `buildVersion`,
// `homebrewToken` and `homebrewVersion`.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/VersionRecordFields.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class PlaceholderVersion {
  public:
    PlaceholderVersion() = delete;

    /// Dotted runs of "0" only ("0", "0.0", " 00.000 "); no empty part.
    static bool isAllZeros(std::string_view text);

    /// The short version is all zeros and the build is blank or all zeros.
    static bool statesNoRelease(std::string_view shortVersion, std::string_view buildVersion);
    template <HomebrewRecordFields App>
    static bool statesNoRelease(const App& app) {
        return statesNoRelease(app.shortVersion, app.buildVersion);
    }

    /// The version Homebrew recorded for the copy (its cask build included, "1.4.2,187") when it
    /// can be compared and is not itself all zeros.
    static std::optional<std::string> homebrewRecord(
        std::optional<std::string_view> homebrewToken,
        std::optional<std::string_view> homebrewVersion);
    template <HomebrewRecordFields App>
    static std::optional<std::string> homebrewRecord(const App& app) {
        return homebrewRecord(optionalView(app.homebrewToken), optionalView(app.homebrewVersion));
    }

    /// Nothing can be compared with this copy: it states no release and Homebrew has no usable
    /// record of it.
    template <HomebrewRecordFields App>
    static bool comparesNothing(const App& app) {
        return statesNoRelease(app) && !homebrewRecord(app);
    }

    /// The list's one-line status for such a copy.
    static std::string rowLine();
    /// The inspector's explanation for such a copy.
    static std::string explainer(std::string_view appName, std::string_view version);

  private:
    template <class Optional>
    static std::optional<std::string_view> optionalView(const Optional& value) {
        return value ? std::optional<std::string_view>(*value) : std::nullopt;
    }
};

}  // namespace quellmark
