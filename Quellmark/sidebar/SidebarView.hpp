#pragma once
// The first column of the main window: the brand lockup, the list of pages in the groups
// "Updates", "Library" and "Sources" (each row with its symbol, title and count badge, and a
// context menu that hides or shows it), and the "Hidden Pages" menu below the list. Clicking a
// row selects its page.
//
// The view keeps no state but the selection and the three groups' expansion flags (in the user
// defaults); every redraw (`refresh`) reads the facts and the preferences afresh from its feed and
// lays out what `sidebar_model::build` answers. When the hidden set changes so that the selected
// page's row was just hidden, the view selects Updates.
//
// Thread contract: GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/sidebar/SidebarModel.hpp"

class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quellmark {

class UserDefaults;

/// Where the sidebar reads and writes.
struct SidebarFeed {
    /// The counts and flags of this redraw. Required.
    std::function<SidebarFacts()> facts;
    /// The preferences in force. Required.
    std::function<UpdatePreferences()> preferences;
    /// Hides (false) or shows (true) a row in the saved preferences. Required.
    std::function<void(SidebarRow row, bool shown)> setSidebarRow;
    /// Asks the window for a page, as the controller's requested section does. Default: the
    /// sidebar selects it itself.
    std::function<void(const LibrarySection& section)> requestSection;
    /// Tab in the list: moves the focus to the page's list when one is on screen and answers
    /// whether it did. Absent, or answering false: the window's focus chain takes the key.
    std::function<bool()> focusPageList;
};

namespace sidebar_defaults {
/// The user-defaults key of a group's expansion flag ("sidebarGroupExpanded.updates", …).
std::string_view expandedKey(SidebarGroupId group);
}  // namespace sidebar_defaults

class SidebarView final : public QWidget {
    Q_OBJECT

  public:
    /// The column's widths in points.
    static constexpr int kMinimumWidth = 180;
    static constexpr int kIdealWidth = 210;
    static constexpr int kMaximumWidth = 280;

    SidebarView(SidebarFeed feed, std::shared_ptr<UserDefaults> defaults,
                QWidget* parent = nullptr);
    ~SidebarView() override;

    const LibrarySection& selection() const noexcept { return selection_; }
    /// Selects a page (the window's own choice or a requested section) and redraws.
    void setSelection(const LibrarySection& section);
    /// Reads everything again and redraws.
    void refresh();
    /// Redraws on the next turn of the event loop, once however often it is asked before then
    /// (a controller announces a change before it makes it).
    void scheduleRefresh();

    /// What the last redraw laid out.
    const SidebarContent& content() const noexcept { return content_; }
    QTreeWidget& list() const { return *list_; }
    /// The list item of a section's row; none when the row is not present.
    QTreeWidgetItem* item(const LibrarySection& section) const;
    /// A group's header item; none when the group is not present.
    QTreeWidgetItem* groupItem(SidebarGroupId group) const;
    /// The row's context menu, as a right click opens it (none for rows without one). The
    /// caller owns it.
    QMenu* contextMenu(const LibrarySection& section);
    /// The "Hidden Pages" button; hidden (taking no room) when nothing is offered.
    QToolButton& hiddenPagesButton() const { return *hiddenPages_; }

    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  Q_SIGNALS:
    /// The selected page changed (a click, a hidden page opened, the page's row hidden).
    void selectionChanged();

  private:
    void rebuild();
    void select(const LibrarySection& section);
    void chooseHiddenPage(SidebarRow row);
    void runMenuItem(const HideMenuItem& menu);
    void currentItemChanged(QTreeWidgetItem* current);
    void groupToggled(QTreeWidgetItem* item, bool expanded);

    SidebarFeed feed_;
    std::shared_ptr<UserDefaults> defaults_;
    LibrarySection selection_ = LibrarySection::Page::updates;
    std::optional<std::set<SidebarRow>> lastHidden_;
    SidebarContent content_;
    std::vector<LibrarySection> itemSections_;
    QTreeWidget* list_ = nullptr;
    QToolButton* hiddenPages_ = nullptr;
    QMenu* hiddenPagesMenu_ = nullptr;
    bool rebuilding_ = false;
    bool refreshPending_ = false;
};

}  // namespace quellmark
