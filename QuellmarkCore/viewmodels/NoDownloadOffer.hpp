#pragma once
// What the row of an update without a download offers instead of the Update button, and its
// status line: the developer's updater, the release's page, the home page, the application
// itself, or only the word that the version exists.
// Thread contract: plain values and pure functions; any thread.

#include <optional>
#include <string>
#include <variant>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class NoDownloadOffer {
  public:
    struct OpenUpdater {  // the developer's updater installs this release
        ManagedUpdater updater;
        friend bool operator==(const OpenUpdater&, const OpenUpdater&) = default;
    };
    struct ViewRelease {  // the release-notes or manual page of the release
        Url url;
        friend bool operator==(const ViewRelease&, const ViewRelease&) = default;
    };
    struct OpenHomepage {
        Url url;
        friend bool operator==(const OpenHomepage&, const OpenHomepage&) = default;
    };
    struct UpdaterNotOnThisMac {  // the release comes through an updater that is not installed
        ManagedUpdater updater;
        friend bool operator==(const UpdaterNotOnThisMac&, const UpdaterNotOnThisMac&) = default;
    };
    struct OpenApp {  // the application's own updater installs the update
        friend bool operator==(const OpenApp&, const OpenApp&) = default;
    };
    struct ReportedOnly {  // the version is only reported by other Macs
        friend bool operator==(const ReportedOnly&, const ReportedOnly&) = default;
    };
    struct GetItFromTheDeveloper {  // nothing better is known
        friend bool operator==(const GetItFromTheDeveloper&,
                               const GetItFromTheDeveloper&) = default;
    };
    using Value = std::variant<OpenUpdater, ViewRelease, OpenHomepage, UpdaterNotOnThisMac, OpenApp,
                               ReportedOnly, GetItFromTheDeveloper>;

    NoDownloadOffer(Value value) : value_(std::move(value)) {}
    const Value& value() const noexcept { return value_; }
    template <class Case>
    bool is() const noexcept {
        return std::holds_alternative<Case>(value_);
    }
    friend bool operator==(const NoDownloadOffer&, const NoDownloadOffer&) = default;

    using IsInstalled = ManagedUpdater::IsInstalled;

    /// The offer for an update without a download, first match wins; none for a release with a
    /// download, a store copy, an App Store or Microsoft AutoUpdate update. `homePage` is one the
    /// caller knows for the application and wins over the release's own.
    static std::optional<NoDownloadOffer> decide(const AvailableUpdate& update,
                                                 const std::optional<Url>& homePage,
                                                 const IsInstalled& isInstalled);
    /// The status line: for an updater not on this Mac and for getting it from the developer;
    /// none where the row shows a button instead.
    std::optional<std::string> line() const;
    /// "No download offered. Get it from the developer's website".
    static std::string sentence();

  private:
    Value value_;
};

}  // namespace quellmark
