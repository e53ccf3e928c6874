#pragma once
// The page body that lists installed applications for one page of the main window: an optional
// bar of explanation (with the page's buttons) above the list, the list flat or in titled
// sections with one section that folds, the selection kept in the controller, alternate rows
// shaded as the preferences say, and an empty state over the list when nothing is listed. `show`
// redraws in place, so the fold the person opened, the scroll position and the selection stay
// across the controller's changes.
// Thread contract: GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quellmark/list/AppRow.hpp"
#include "QuellmarkCore/sidebar/PageRouting.hpp"
#include "QuellmarkCore/viewmodels/AppTable.hpp"

class QLabel;
class QVBoxLayout;

namespace quellmark {

class EmptyStateView;
class UpdateController;

class AppTableView final : public QWidget {
  public:
    /// What the table hands back to its page.
    struct Actions {
        /// Open the applications (a double click, or Return on the selection).
        std::function<void(const std::vector<std::string>& ids, AppTable::OpenTrigger)> open;
        /// The uncovered page's request for coverage of every listed application.
        std::function<void()> requestAllCoverage;
        /// The request-all button itself, when the page has one of its own; else a plain button.
        std::function<QWidget*(QWidget* parent)> makeRequestAllButton;
        /// Settings at the manual sources.
        std::function<void()> openManualSources;
        /// TestFlight's own updater, else the Applications folder.
        std::function<void()> openTestFlight;
        /// The scan progress footer below the list; none without it.
        std::function<QWidget*(QWidget* parent)> makeFooter;
    };

    static constexpr const char* addManualSourceTitle = "Add a Manual Source\u2026";
    static constexpr const char* openTestFlightTitle = "Open TestFlight";
    static constexpr const char* requestAllTitle = "Request All\u2026";

    AppTableView(std::shared_ptr<UpdateController> controller, AppRowParts parts, Actions actions,
                 QWidget* parent = nullptr);

    /// Draws the page's list for the search, with the section of that title folded (closed at
    /// first). The fold keeps its state while the folded section's title stays the same.
    void show(const TablePage& page, std::string search,
              std::optional<std::string> foldedSectionTitle = std::nullopt);

    const AppTableContent& content() const { return content_; }
    AppRowList& list() const { return *list_; }
    /// The empty state on screen, or null.
    EmptyStateView* emptyState() const { return empty_; }
    bool showsFoldedSection() const { return showsFoldedSection_; }
    void toggleFoldedSection();
    /// Select-all: every listed row's id, a closed fold's included; nothing without rows.
    void selectAll();

  private:
    void redraw();
    void buildBar(const TablePage& page);
    AppRowItems::Content rowContent() const;

    std::shared_ptr<UpdateController> controller_;
    AppRowParts parts_;
    Actions actions_;
    AppTableContent content_;
    std::optional<TablePage> page_;
    bool showsFoldedSection_ = false;
    QVBoxLayout* column_;
    QWidget* bar_ = nullptr;
    QWidget* listArea_;
    AppRowList* list_;
    EmptyStateView* empty_ = nullptr;
    QWidget* footer_ = nullptr;
};

}  // namespace quellmark
