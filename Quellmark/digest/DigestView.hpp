#pragma once
// The Updates page: the header band (what waits, or how a check or a run goes, with Check for
// Updates, Update All, Update Selected, Pause, Resume and Stop All), the list of waiting updates
// in its sections, and the footer band. Every `refresh` reads the controller and the stored
// settings into one set of facts and computes one pass that the header and the list both draw.
//
// Pieces drawn elsewhere plug in through `Parts` (the row's pieces, the cards and notices, the
// pinned updates, the empty states, the scan band, the footer and the beta section's footer); the
// list draws its rows as application rows and its section headers as folds itself. The
// inspector column is not placed here yet.
//
// Thread contract: GUI thread only.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quellmark/digest/DigestList.hpp"
#include "QuellmarkCore/viewmodels/DigestHeaders.hpp"

namespace quellmark {

class DigestHeaderView;
class LookBand;
class UpdateController;
class UserDefaults;

/// The page's facts from the controller, its environment and the stored settings.
DigestPageFacts readDigestFacts(UpdateController& controller, const UserDefaults& defaults,
                                std::string search);

class DigestView final : public QWidget {
  public:
    struct Parts {
        DigestList::Parts list;
        /// The band shown while a check runs with nothing to show beside it; absent: an empty
        /// header of the same height with a running strip.
        std::function<QWidget*()> scanBand;
        /// The footer's content; absent: no footer band.
        std::function<QWidget*()> footer;
        std::function<std::optional<std::string>(const DigestPass&)> betaFooter;
    };
    struct Setup {
        std::shared_ptr<UpdateController> controller;
        std::shared_ptr<UserDefaults> defaults;
        std::function<std::string()> search;
        std::function<void()> onShowUnmanaged;
        std::function<void()> onRequestAllCoverage;
        bool reduceMotion = false;
        /// Runs the work after the delay; absent: a timer of the page's. Tests pass their own.
        std::function<void(int milliseconds, std::function<void()> work)> later;
        Parts parts;
    };
    /// A failure to bring into view: a new serial with the same id is a new request.
    struct FailureFocus {
        std::string id;
        std::uint64_t serial = 0;
    };

    /// The wait between unfolding a section and scrolling to the row.
    static constexpr int revealDelayMilliseconds = 150;

    explicit DigestView(Setup setup, QWidget* parent = nullptr);
    ~DigestView() override;

    /// Reads the controller again and redraws the header and the list.
    void refresh();
    /// Redraws on the next turn of the event loop (several calls, one redraw).
    void scheduleRefresh();
    /// Unfolds the section holding the application, then scrolls it into the middle.
    void reveal(const FailureFocus& focus);

    const DigestPageFacts& facts() const { return facts_; }
    const DigestPass& pass() const { return pass_; }
    const DigestHeaderContent& headerContent() const { return headerContent_; }
    DigestHeaderView& header() const { return *header_; }
    DigestList& list() const { return *list_; }
    QWidget* footerBand() const { return footerBand_; }

  private:
    void run(DigestHeaderAction::Command command);
    void setFolded(const std::string& key, bool folded);

    Setup setup_;
    DigestPageFacts facts_;
    DigestPass pass_;
    DigestHeaderContent headerContent_;
    LookBand* headerBand_;
    DigestHeaderView* header_;
    QWidget* scanBand_ = nullptr;
    DigestList* list_;
    QWidget* footerBand_ = nullptr;
    std::uint64_t revealSerial_ = 0;
    bool refreshPending_ = false;
};

}  // namespace quellmark
