#pragma once
// Who the two ends of the askpass exchange must be. The requirement texts name what a signed
// build demands of each end, for the records; on this system the check is the peer's user and
// executable (HomebrewAskpassCodeCheck): the broker accepts only the installed askpass program,
// the askpass program only the installed application. Where those are installed is a setting of
// the build (QUELLMARK_INSTALLED_APPLICATION, QUELLMARK_INSTALLED_ASKPASS); unset, no peer passes.
//
// Thread contract: constants and texts built once; any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace quellmark {

struct HomebrewAskpassIdentity {
    HomebrewAskpassIdentity() = delete;

    /// The application's bundle identifier (the same as the application's own; a test keeps
    /// them equal, since this area stands on nothing that holds it).
    static constexpr std::string_view appBundleID = "com.quellmark.Quellmark";
    /// The signing team; a setting of the build (QUELLMARK_TEAM_ID), empty when unset.
    static std::string_view teamID();
    /// `HomebrewAskpassWire::directoryName()`.
    static const std::string& askpassBundleID();
    static constexpr std::string_view bundleRelativePath = "Contents/Helpers/QuellmarkAskpass";
    static const std::string& appRequirement();
    static const std::string& askpassRequirement();
    /// The requirement text for a bundle identifier and a team.
    static std::string requirement(std::string_view bundleID, std::string_view team);

    /// The installed application's executable: the only server the askpass program talks to.
    static std::filesystem::path installedApplication();
    /// The installed askpass program: the only client the broker answers.
    static std::filesystem::path installedAskpass();
};

}  // namespace quellmark
