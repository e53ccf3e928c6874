#pragma once
// The main window's shell: the sidebar beside the page of the selected section, the toolbar's
// search field, and the window's invisible keyboard shortcuts (Escape, Ctrl-Return, Ctrl-F,
// Ctrl-=) and minimum size.
//
// Each shell has its own section, search text and source filter; the list settings (grouping,
// narrowing, orders, hiding of self-updating applications, text size) are user defaults shared
// by every window. The page is made afresh when the section changes and redrawn on the next
// event-loop turn after the search or the controller changes. Which page serves a section and
// what it is given is `page_routing::route`; the pages themselves are still to come, so each one
// shows its section's title and, for the table pages, the rows it would list.
//
// The controller does not yet hold the inspected package, the proceed shortcut's update, the
// coverage
// candidates and requests, the answers to the two reviews or the session start: those come in
// through `Seams`, and an absent seam reads as no package inspected, nothing requested,
// nothing to proceed with, no review presented, no session started here.
//
// Prompts: the coverage confirmation (asked by the pages through `requestAllCoverage`), the
// controller's coverage confirmation and result alert (`CoverageRequestPrompts`) and,
// whenever the controller holds one, the identifier-change review, then the developer-change
// review, each presented once per pending update through the prompter.
//
// Thread contract: GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quellmark/digest/DigestView.hpp"
#include "Quellmark/list/AppRow.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/sidebar/PageRouting.hpp"
#include "QuellmarkCore/viewmodels/CoveragePrompts.hpp"

class QLineEdit;
class QShortcut;
class QStackedWidget;
class QToolBar;

namespace quellmark {

class CoverageRequestPrompts;
class Prompter;
class ShellWindows;
class SidebarView;
class UpdateController;
class UserDefaults;

class AppShell final : public QWidget {
    Q_OBJECT

  public:
    /// What the shell asks of parts the controller does not hold yet.
    struct Seams {
        /// Applications whose coverage was already asked for.
        std::function<std::set<std::string, std::less<>>()> requestedCoverage;
        /// The applications a request for every uncovered one would send, and the send.
        std::function<std::vector<InstalledApp>()> coverageRequestCandidates;
        std::function<void(const std::vector<InstalledApp>&)> requestCoverage;
        /// A sentence about applications such a request leaves out; none for nothing.
        std::function<std::optional<std::string>()> coverageLeftOutNote;
        /// A Homebrew package is inspected, and its clearing (Escape clears it after the
        /// controller's selection).
        std::function<bool()> hasInspectedPackage;
        std::function<void()> clearInspectedPackage;
        /// The inspected application's update can be proceeded with, and the proceeding.
        std::function<bool()> canProceedWithInspected;
        std::function<void()> proceedWithInspected;
        /// The answers to the developer-change and identifier-change reviews (the application
        /// id, and whether to install); each clears its pending review. Absent: that review is
        /// not presented.
        std::function<void(const std::string& id, bool installAnyway)> confirmIdentity;
        std::function<void(const std::string& id, bool install)> confirmIdentifierChange;
        /// The session start, run when the window's content is first shown (once per launch
        /// however many windows ask is the callee's rule).
        std::function<void()> startSession;
        /// What the Updates page draws with pieces built elsewhere (rows, folds, notices…).
        DigestView::Parts digestParts;
        /// What the rows' actions and menus reach. Its prompter, requested coverage and coverage
        /// request default to the shell's own.
        AppRowDesk rows;
    };

    struct Setup {
        std::shared_ptr<UpdateController> controller;
        std::shared_ptr<UserDefaults> defaults;
        ShellWindows* shells = nullptr;
        /// Asks the coverage confirmation. Absent: no request is confirmed.
        std::shared_ptr<Prompter> prompter;
        Seams seams;
    };

    /// The main window's session start over the controller: `beginSession`, then `loadCached`,
    /// then `rescanIfStale` at five minutes, each after the previous one ended; `done` (may be
    /// empty) after the last. The wiring passes it as `Seams::startSession`.
    static std::function<void()> controllerSession(std::weak_ptr<UpdateController> controller,
                                                   std::function<void()> done = {});
    static constexpr double kStaleAfterSeconds = 300;

    /// The window's smallest size at text scale 1, in points.
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 480;
    /// The search field's prompt.
    static constexpr const char* kSearchPrompt = "Search";

    /// Throws std::invalid_argument without a controller, defaults or shell registry.
    AppShell(Setup setup, QWidget* parent = nullptr);
    ~AppShell() override;

    const LibrarySection& section() const noexcept { return section_; }
    /// Shows a section: the sidebar selects it and its page is made.
    void setSection(const LibrarySection& section);
    /// The route of the page on screen, as last made.
    const PageRoute& route() const noexcept { return route_; }
    /// The page on screen.
    QWidget* page() const;

    /// The application of the first row the page on screen draws for the search; none for
    /// pages without application rows.
    std::optional<std::string> firstVisibleAppID() const;

    std::string search() const;
    QLineEdit& searchField() const { return *search_; }
    /// The tool bar holding the search field; the window takes it.
    QToolBar& toolBar() const { return *toolBar_; }
    SidebarView& sidebar() const { return *sidebar_; }

    /// The source filter of the All Apps page.
    void setSourceFilter(std::optional<UpdateChannel> channel);

    /// The window's minimum size at the current text scale.
    QSize minimumWindowSize() const;
    /// Raises the stored text size step one step (Ctrl-=): below 0 becomes 0, up to 3.
    void raiseTextSize();

    /// The request for coverage of every uncovered application: nothing without candidates;
    /// else the candidates of this moment are kept and the confirmation is asked.
    void requestAllCoverage();
    /// The desk the shell's lists give their rows (the digest's included).
    const AppRowDesk& rowDesk() const noexcept { return setup_.seams.rows; }
    /// The applications the open (or last) confirmation is about.
    const std::vector<InstalledApp>& coverageRequestSnapshot() const noexcept {
        return coverageSnapshot_;
    }

    /// Whether each shortcut would act now.
    bool escapeEnabled() const;
    bool proceedEnabled() const;
    bool raiseTextSizeEnabled() const;

  Q_SIGNALS:
    void sectionChanged();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void makePage();
    QWidget* makeDigestPage();
    QWidget* makeTablePage();
    void schedulePageRedraw();
    void refreshShortcuts();
    void applyMinimumSize();
    void presentReviews();
    UncoveredRequestAllButton requestAllState() const;
    PageData pageData() const;

    Setup setup_;
    CoverageRequestPrompts* coveragePrompts_ = nullptr;
    LibrarySection section_;
    std::optional<UpdateChannel> sourceFilter_;
    std::vector<InstalledApp> coverageSnapshot_;
    PageRoute route_;
    bool redrawPending_ = false;
    bool sessionStarted_ = false;
    bool presentingReview_ = false;
    std::optional<AvailableUpdate> answeredIdentifier_;
    std::optional<AvailableUpdate> answeredIdentity_;
    SidebarView* sidebar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QShortcut* escape_ = nullptr;
    QShortcut* proceed_ = nullptr;
    QShortcut* find_ = nullptr;
    QShortcut* larger_ = nullptr;
};

}  // namespace quellmark
