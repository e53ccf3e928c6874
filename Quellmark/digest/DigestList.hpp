#pragma once
// The scrolling body of the Updates page: the cards and run summary, the foldable sections of
// waiting updates with their tick boxes, the pinned updates and the notices, drawn from one
// `DigestListPlan`, with the empty state laid over it. Rows are selected by click (Ctrl toggles)
// and the selection is the owner's. Bringing a row into view scrolls it to the middle.
//
// The application row, the section header's fold, the cards, notices, pinned updates and empty
// states are made by the owner through `Parts`; a part left empty draws the plain stand-in below
// (rows and section headers) or nothing (the rest).
//
// Thread contract: GUI thread only.

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/viewmodels/DigestListPlan.hpp"

class QLayout;
class QVBoxLayout;
class QLabel;
class QVariantAnimation;

namespace quellmark {

class DigestList final : public QScrollArea {
  public:
    /// What one update row is given.
    struct Row {
        DigestItem item;
        ScanResult::StoredStatus status;  // the controller's, else one made from the item
        bool picked = false;
        std::optional<UpdatePicks::Refusal> refusal;
        std::function<void(bool)> setPicked;
    };
    /// What one section header is given.
    struct Header {
        const DigestListPlan::Section* section = nullptr;
        std::function<void()> toggleFold;
        std::function<void()> togglePicks;
    };
    struct Parts {
        std::function<QWidget*(const Row&)> row;
        std::function<QWidget*(const Header&)> sectionHeader;
        std::function<QWidget*(DigestListPlan::Extra)> extra;
        std::function<QWidget*(bool open, std::function<void()> toggleFold)> pinned;
        std::function<QWidget*(DigestPane::Empty)> emptyState;
    };
    struct Actions {
        std::function<void(const std::string& key, bool folded)> setFolded;
        std::function<void(const std::vector<std::string>& tickable)> togglePicks;
        std::function<void(const std::string& id, bool on)> setPicked;
        std::function<void(std::set<std::string> ids)> select;
        std::function<std::optional<ScanResult::StoredStatus>(std::string_view id)> status;
    };

    /// A scroll to a row eases out over this long, unless motion is reduced.
    static constexpr int scrollMilliseconds = 250;

    explicit DigestList(Parts parts, Actions actions, QWidget* parent = nullptr);

    /// Empties the layout; its widgets go once the current event is over (a click on one of them
    /// may have led here).
    static void clearLater(QLayout& layout);

    /// Draws the plan. `empty` is the state laid over the list (none: nothing).
    void draw(const DigestListPlan& plan, const DigestPass& pass, DigestPane::Empty empty,
              const std::set<std::string>& selection);
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

    /// Scrolls so that the row of `id` stands in the middle; nothing when no row has it.
    void scrollToRow(const std::string& id);
    /// The row of the application, when drawn.
    QWidget* rowWidget(const std::string& id) const;
    /// The section header of the key, when drawn.
    QWidget* sectionHeader(const std::string& key) const;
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
    QWidget* makeRow(const DigestItem& item, const DigestPass& pass, bool shaded, bool selected);
    QWidget* makeHeader(const DigestListPlan::Section& section);
    void placeOverlay();

    Parts parts_;
    Actions actions_;
    QWidget* content_;
    QVBoxLayout* column_;
    QWidget* overlay_ = nullptr;
    std::map<std::string, QWidget*, std::less<>> rows_;
    std::map<std::string, QWidget*, std::less<>> headers_;
    std::vector<std::string> visibleIDs_;
    std::set<std::string> selection_;
    int minimumRowHeight_ = 24;
    bool reduceMotion_ = false;
    bool animatesChanges_ = false;
    bool shownOnce_ = false;
    QVariantAnimation* scroll_ = nullptr;
};

}  // namespace quellmark
