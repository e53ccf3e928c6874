#pragma once
// The scrolling body of the Updates page: the cards and run summary, the foldable sections of
// waiting updates with their tick boxes, the pinned updates and the notices, drawn from one
// `DigestListPlan`, with the empty state laid over it.
//
// The sections are one `AppRowList`: every update is an application row with the digest's pick
// box, marks and version step, every section header a `SectionFold`, its footer painted under
// the rows. The list is as tall as its rows and scrolls with the cards around it. Selection is
// the list's (click, Ctrl and Shift) and belongs to the owner. Bringing a row into view scrolls
// it to the middle.
//
// The row's pieces (icon, source dot, trailing action, context menu) default to the
// controller's; the cards, notices and pinned updates are made by the owner through `Parts`
// (nothing when absent); the empty state defaults to an `EmptyStateView` with the state's words.
//
// Thread contract: GUI thread only.

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Quellmark/list/AppRow.hpp"
#include "QuellmarkCore/viewmodels/DigestListPlan.hpp"

class QLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace quellmark {

class SectionFold;
class UpdateController;

class DigestList final : public QScrollArea {
  public:
    struct Parts {
        /// The rows' pieces; absent: `AppRow::controllerParts` over the controller.
        std::optional<AppRowParts> row;
        std::function<QWidget*(DigestListPlan::Extra)> extra;
        std::function<QWidget*(bool open, std::function<void()> toggleFold)> pinned;
        /// Absent: the state's words in an `EmptyStateView`.
        std::function<QWidget*(DigestPane::Empty)> emptyState;
    };
    struct Actions {
        std::function<void(const std::string& key, bool folded)> setFolded;
        std::function<void(const std::vector<std::string>& tickable)> togglePicks;
        std::function<void(const std::string& id, bool on)> setPicked;
        std::function<void(std::set<std::string> ids)> select;
    };

    /// A scroll to a row eases out over this long, unless motion is reduced.
    static constexpr int scrollMilliseconds = 250;

    DigestList(std::shared_ptr<UpdateController> controller, Parts parts, Actions actions,
               QWidget* parent = nullptr);

    /// Empties the layout; its widgets go once the current event is over (a click on one of them
    /// may have led here).
    static void clearLater(QLayout& layout);

    /// Draws the plan. `empty` is the state laid over the list (none: nothing); `facts` give
    /// its words.
    void draw(const DigestListPlan& plan, const DigestPass& pass, const DigestPageFacts& facts,
              DigestPane::Empty empty);
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

    /// Scrolls so that the row of `id` stands in the middle; nothing when no row has it.
    void scrollToRow(const std::string& id);
    /// The rows of every section.
    AppRowList& rows() const { return *rows_; }
    /// Whether the application's row is shown (its section open).
    bool showsRow(const std::string& id) const;
    /// The fold heading the section of the key, when drawn.
    SectionFold* sectionHeader(const std::string& key) const;
    QWidget* emptyOverlay() const { return overlay_; }
    /// The rows' least height: 40 with visible rows, else 24.
    int minimumRowHeight() const { return minimumRowHeight_; }
    /// One second after the list first shows, changes animate (motion allowing).
    bool animatesChanges() const { return animatesChanges_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppRowItems::Content rowContent(const DigestListPlan& plan, const DigestPass& pass) const;
    QWidget* makeHeader(std::size_t place, QWidget* parent);
    QWidget* makeEmptyState(DigestPane::Empty empty, const DigestPageFacts& facts);
    void fitRows();
    void placeOverlay();

    std::shared_ptr<UpdateController> controller_;
    Parts parts_;
    AppRowParts rowParts_;
    Actions actions_;
    QWidget* content_;
    QVBoxLayout* leading_;
    AppRowList* rows_;
    QVBoxLayout* trailing_;
    QWidget* overlay_ = nullptr;
    /// The sections drawn now, in the list's order: a header's place finds its section.
    std::vector<DigestListPlan::Section> sections_;
    std::map<std::string, SectionFold*, std::less<>> headers_;
    std::set<std::string> picked_;
    std::vector<std::string> visibleIDs_;
    int fittedWidth_ = -1;
    int minimumRowHeight_ = 24;
    bool reduceMotion_ = false;
    bool animatesChanges_ = false;
    bool shownOnce_ = false;
    QVariantAnimation* scroll_ = nullptr;
};

}  // namespace quellmark
