#pragma once
// What the action button of a row does when another updater looks after the application or the
// offered update: open that updater, open its web page, open the application itself (whose own
// updater then runs), or nothing; and which offers are installed simply by opening the
// application. Also the row lines that name the developer's own updater.
//
// Whether an application is installed, or a file exists, is the caller's to tell: each test is
// called at most once per question.
// Thread contract: plain values and pure functions; any thread.

#include <optional>
#include <string>
#include <variant>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class ManagedRowAction {
  public:
    struct OpenUpdater {  // the updater application that installs the update
        ManagedUpdater updater;
        friend bool operator==(const OpenUpdater&, const OpenUpdater&) = default;
    };
    struct OpenPage {  // the updater's web page
        Url url;
        friend bool operator==(const OpenPage&, const OpenPage&) = default;
    };
    struct OpenApp {  // the application itself; its own updater installs the update
        friend bool operator==(const OpenApp&, const OpenApp&) = default;
    };
    struct Nothing {  // the row offers no action
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };
    using Value = std::variant<OpenUpdater, OpenPage, OpenApp, Nothing>;

    ManagedRowAction(Value value) : value_(std::move(value)) {}
    static ManagedRowAction openUpdater(ManagedUpdater updater) {
        return Value(OpenUpdater{std::move(updater)});
    }
    static ManagedRowAction openPage(Url url) { return Value(OpenPage{std::move(url)}); }
    static ManagedRowAction openApp() { return Value(OpenApp{}); }
    static ManagedRowAction nothing() { return Value(Nothing{}); }

    const Value& value() const noexcept { return value_; }
    friend bool operator==(const ManagedRowAction&, const ManagedRowAction&) = default;

    using IsInstalled = ManagedUpdater::IsInstalled;
    using FileExists = ManagedUpdater::FileExists;

    /// The developer's updater that delivers this release: none for a release with a download,
    /// an App Store or Setapp copy, or an App Store or community update; otherwise the
    /// catalogue's release updater for the application's bundle identifier.
    static std::optional<ManagedUpdater> releaseUpdater(const AvailableUpdate& update);
    /// The update is installed by opening the application: it updates itself, offers no
    /// download, no notes or manual page, no refusal, is no store copy, comes from none of the
    /// App Store, community or Microsoft AutoUpdate channels, and no release updater delivers it.
    static bool opensItself(const AvailableUpdate& update);
    /// An installed release updater opens; else an update that opens itself opens the
    /// application; else none (never `openPage` or `nothing`).
    static std::optional<ManagedRowAction> forUpdate(const AvailableUpdate& update,
                                                     const IsInstalled& isInstalled);
    /// The action of a managed row, by who manages it; none for an unmanaged row and for the
    /// App Store, device management, company-internal, development and discontinued cases.
    static std::optional<ManagedRowAction> forStatus(const ScanResult::StoredStatus& status,
                                                     const IsInstalled& isInstalled,
                                                     const FileExists& fileExists);
    /// The row is managed by exactly the updater the catalogue names for the application.
    static bool isCataloguesUpdater(const ScanResult::StoredStatus& status);
    /// That, and Homebrew answers the application's newest version: opening the row opens the
    /// application.
    static bool opensApp(const ScanResult::StoredStatus& status);
    /// "Updates through <updater>" for a release a developer's updater delivers, with ", which
    /// is not on this Mac" when `isInstalled` is given and says the updater is not installed.
    /// An empty `isInstalled` is no test.
    static std::optional<std::string> releaseUpdaterLine(const AvailableUpdate& update,
                                                         const IsInstalled& isInstalled = {});
    static std::string notOnThisMacLine(const ManagedUpdater& updater);
    /// The help of the button that opens a release updater.
    static std::string releaseUpdaterHelp(const ManagedUpdater& updater);

  private:
    Value value_;
};

}  // namespace quellmark
