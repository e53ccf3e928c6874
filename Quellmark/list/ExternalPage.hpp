#pragma once
// Leaving the program for a place outside it: the App Store (no handler on this platform, so its
// openers do nothing and report false), the updater that manages an application, Setapp, and
// whether an application with a bundle identifier is installed (the scan index, answers kept 60
// seconds). Every address goes through the Opener; local items are shown in the file manager.
// Thread contract: main thread, except `isInstalled`, which any thread may call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Quellmark/platform/Opener.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/outside/InstalledAnswers.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class ExternalPage {
  public:
    /// The application the scan index knows for a bundle identifier.
    using AppForBundleID = std::function<std::optional<Url>(std::string_view bundleID)>;
    using FileExists = std::function<bool(const std::filesystem::path&)>;

    static constexpr std::string_view updatesPage = "macappstore://showUpdatesPage";
    static constexpr std::string_view setappPath = "/Applications/Setapp.app";

    ExternalPage(Opener& opener, AppForBundleID appForBundleID,
                 std::shared_ptr<Clock> clock = Clock::system(), FileExists fileExists = {});

    void openAppStoreUpdates();
    /// The application's store page, or the updates page without an id; whether it opened.
    bool openAppStorePage(std::optional<std::int64_t> storeID);
    /// The updater's installed copy, else its page, else `fallback` shown in the file manager.
    void openUpdater(const ManagedUpdater& updater, const Url& fallback);
    /// Setapp when it is at its standard place, else `fallback`.
    void openSetapp(const Url& fallback);
    bool isInstalled(std::string_view bundleID);

  private:
    void showItem(const Url& fileUrl);

    Opener& opener_;
    AppForBundleID appForBundleID_;
    FileExists fileExists_;
    InstalledAnswers installed_;
};

}  // namespace quellmark
