#pragma once
// Which installed Homebrew cask stands for an application, and whether an application's update
// goes through Homebrew (`LibraryUpdatePresentation`): routed updates are installed by upgrading
// the cask, or refused with a sentence saying why. Every screen and run asks these same questions,
// so that all agree on which updates belong to Homebrew. `HomebrewUnadopt::packageCask` finds the
// cask that put an application without a Homebrew token on disk through an installer package;
// `HomebrewIgnoredPackages` the packages to leave alone because their applications are ignored.
// Thread contract: pure functions over values; any thread.

#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"

namespace quellmark {

/// Why Homebrew manages an application but will not be asked to update it.
class HomebrewHandoffRefusal {
  public:
    /// The copy is on a release channel for which Homebrew publishes no cask.
    struct ChannelHasNoCask {
        std::string app;  // display name
        std::string channel;
        friend bool operator==(const ChannelHasNoCask&, const ChannelHasNoCask&) = default;
    };
    /// Homebrew's record names another cask than the one matching the copy on disk.
    struct RecordNamesAnotherCask {
        std::string recorded;
        std::string chosen;
        friend bool operator==(const RecordNamesAnotherCask&,
                               const RecordNamesAnotherCask&) = default;
    };
    using Value = std::variant<ChannelHasNoCask, RecordNamesAnotherCask>;

    HomebrewHandoffRefusal(Value value) : value_(std::move(value)) {}
    const Value& value() const noexcept { return value_; }

    std::string reason() const;
    /// The display name of a channel word ("aurora" gives "Developer Edition"); exact match, an
    /// unknown word is returned as it is.
    static std::string channelName(std::string_view channel);

    friend bool operator==(const HomebrewHandoffRefusal&, const HomebrewHandoffRefusal&) = default;

  private:
    Value value_;
};

/// Where an application's update goes in Homebrew.
struct HomebrewHandoff {
    struct NotListed {
        friend bool operator==(const NotListed&, const NotListed&) = default;
    };
    std::variant<HomebrewPackage, HomebrewHandoffRefusal, NotListed> value;

    /// The installed cask the update is handed to, when it is.
    const HomebrewPackage* package() const { return std::get_if<HomebrewPackage>(&value); }

    friend bool operator==(const HomebrewHandoff&, const HomebrewHandoff&) = default;
};

class LibraryUpdatePresentation {
  public:
    LibraryUpdatePresentation() = delete;

    /// The installed casks indexed once, for many look-ups.
    class InstalledCasks {
      public:
        explicit InstalledCasks(const std::vector<HomebrewPackage>& packages);
        /// The same answer as `installedCask`.
        std::optional<HomebrewPackage> cask(std::string_view name) const;

      private:
        struct Found {
            HomebrewPackage first;
            int count = 0;
        };
        std::map<std::string, Found, std::less<>> byFullName_;
        std::map<std::string, Found, std::less<>> byName_;
    };

    /// The one installed cask a token or full name names: by full name (a leading
    /// "homebrew/cask/" ignored), else by short name for a name without "/". Ties give none.
    static std::optional<HomebrewPackage> installedCask(std::string_view name,
                                                        const std::vector<HomebrewPackage>& packages);
    /// The copy's channel when the verdict refuses because Homebrew publishes no cask for it.
    static std::optional<std::string> channelWithoutCask(
        const std::optional<HomebrewCaskVerdict>& verdict);
    static HomebrewHandoff homebrewHandoff(const AvailableUpdate& update,
                                           const std::vector<HomebrewPackage>& packages);
    /// The hand-off's package; none when refused or not listed.
    static std::optional<HomebrewPackage> homebrewPackage(
        const AvailableUpdate& update, const std::vector<HomebrewPackage>& packages);
    /// The update is Homebrew's to install (or to refuse): the application has a token and the
    /// offer came from Homebrew, is for a further copy of a bundle, or its cask needs an update.
    static bool routesThroughHomebrew(const AvailableUpdate& update,
                                      const std::vector<HomebrewPackage>& packages);
    /// The update routes through Homebrew to a cask that says it needs an administrator.
    static bool homebrewNeedsAdministrator(const AvailableUpdate& update,
                                           const std::vector<HomebrewPackage>& packages);
    /// The package, when Homebrew says the installed copy needs nothing and its catalogue is
    /// not older than the release found (an update of the `homebrew` channel for the first copy
    /// of its bundle); otherwise none, and the package is run.
    static std::optional<HomebrewPackage> homebrewHasNothingToInstall(
        const AvailableUpdate& update, const std::vector<HomebrewPackage>& packages);
    /// The row's sentence for such an update.
    static std::string homebrewHasNothingReason(std::string_view app);
};

/// Whether a library update (a Docker image's) runs, so that only one runs at a time.
struct LibraryUpdateSession {
    bool isActive = false;

    /// Marks the session active; false, changing nothing, while one already is.
    bool begin();
    /// Ends the session, however the update ended.
    void finish() { isActive = false; }

    friend bool operator==(const LibraryUpdateSession&, const LibraryUpdateSession&) = default;
};

class HomebrewUnadopt {
  public:
    HomebrewUnadopt() = delete;
    /// The one cask that installed the application with an installer package (its application
    /// paths hold the application's path); none for an application with a Homebrew token.
    static std::optional<HomebrewPackage> packageCask(const InstalledApp& app,
                                                      const std::vector<HomebrewPackage>& packages);
};

class HomebrewIgnoredPackages {
  public:
    HomebrewIgnoredPackages() = delete;
    /// The ids of the packages of ignored applications that no application left in use may
    /// belong to (a package's application found through its token's cask, else `packageCask`).
    static std::set<std::string> ids(const std::vector<HomebrewPackage>& packages,
                                                  const std::vector<InstalledApp>& apps,
                                                  const std::set<std::string>& ignoredApps);
};

}  // namespace quellmark
