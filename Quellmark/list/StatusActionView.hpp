#pragma once
// The action column of an application row, drawn from `StatusAction`: for an offered update the
// row action view the row passes in (the row keeps showing it its inputs), otherwise the status's
// own action: Stop Ignoring, the Finder-tag label, Open App, the failed check's download page,
// the uncovered application's menu with its coverage confirmation, Open App Store, the managed
// updater or a page, or nothing. Outside pages go through the row's `openAddress` (the Opener).
// A coverage request is sent only after the person confirmed it.
// Thread contract: GUI thread only.

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "Quellmark/list/SourceMenu.hpp"
#include "QuellmarkCore/viewmodels/StatusActions.hpp"

class QHBoxLayout;

namespace quellmark {

class Prompter;
class RowActionView;

class StatusActionView final : public QWidget {
  public:
    struct Actions {
        std::function<void()> stopIgnoring;
        std::function<void()> openApp;
        std::function<void()> openAppStoreUpdates;
        std::function<void(const Url&)> openAddress;
        /// Opens the updater, falling back to the application.
        std::function<void(const ManagedUpdater&)> openUpdater;
        /// Sends the coverage request for the row's application (after the confirmation).
        std::function<void()> requestCoverage;
        /// Where the manual-source and Homebrew items send the person.
        SettingsOpening settings;
    };

    /// `rowAction` (may be null) is shown for an offered update; `prompter` asks the coverage
    /// confirmation (without one no request is ever sent).
    StatusActionView(Actions actions, RowActionView* rowAction, std::shared_ptr<Prompter> prompter,
                     QWidget* parent = nullptr);

    /// Rebuilds the column for the action of `app`'s stored status.
    void show(const StatusAction& action, const InstalledApp& app);

  private:
    void clear();
    QWidget* addButton(const std::string& title, const std::string& help,
                       std::function<void()> act, bool enabled = true);
    void addUncoveredMenu(const StatusAction& action, const InstalledApp& app);
    void confirmCoverage(const InstalledApp& app);

    Actions actions_;
    RowActionView* rowAction_;
    std::shared_ptr<Prompter> prompter_;
    QHBoxLayout* layout_;
};

}  // namespace quellmark
