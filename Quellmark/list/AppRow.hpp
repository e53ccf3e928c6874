#pragma once
// The row of one installed application, as a model and a delegate: `AppRowItems` holds what each
// row shows (worked out afresh by `AppRow::entry` on every redraw, the row keeps nothing of its
// own) as a flat list or in sections with headers and footers; `AppRowDelegate` paints a row in
// one pass (pick box, icon, name over the marks and status line, the origin or the digest's
// update marks on the right) so hundreds of rows scroll without a widget each. Only the trailing
// status action is a real widget, made by `AppRowParts::makeAction` and placed by the view as the
// index widget of the row's second column. The app table and the digest page both list rows this
// way.
// Thread contract: GUI thread only.

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quellmark/list/SourceMenu.hpp"
#include "QuellmarkCore/models/InstallOrigin.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/viewmodels/AppRowModel.hpp"

class QPainter;

namespace quellmark {

class ExternalPage;
class Opener;
class Prompter;
class UpdateController;
struct LookReading;

/// Where the pieces other parts of the list draw plug into a row. Absent members: the icon and
/// dot as the row marks paint them (the shared icon cache, a disc of the source's colour), no
/// action, no menu.
struct AppRowParts {
    std::function<void(QPainter&, const QRect&, const InstalledApp&)> paintIcon;
    std::function<void(QPainter&, const QRectF&, UpdateChannel, const LookReading&)>
        paintSourceDot;
    /// The row's status action, parented to `parent`; null for none.
    std::function<QWidget*(const ScanResult::StoredStatus&, QWidget* parent)> makeAction;
    /// The row's context menu at a global position.
    std::function<void(const ScanResult::StoredStatus&, const QPoint&)> openContextMenu;

    void drawIcon(QPainter& painter, const QRect& rect, const InstalledApp& app) const;
    void drawSourceDot(QPainter& painter, const QRectF& rect, UpdateChannel channel,
                       const LookReading& reading) const;
};

/// What a row's action and menu reach besides the controller. The program gives one desk to every
/// list; each member may be absent: no outside page or address opens and nothing is revealed
/// without the opener (the context menu is then left out), store pages, updaters and the
/// installed test go without the external page, nothing is confirmed (so no coverage request is
/// sent and no force quit runs) without the prompter.
struct AppRowDesk {
    std::shared_ptr<Opener> opener;
    std::shared_ptr<ExternalPage> external;
    std::shared_ptr<Prompter> prompter;
    /// Brings the program forward before an alert.
    std::function<void()> activate;
    /// Where the manual-source and Homebrew items send the person.
    SettingsOpening settings;
    /// Applications whose coverage was already asked for, and the request for some.
    std::function<std::set<std::string, std::less<>>()> requestedCoverage;
    std::function<void(const std::vector<InstalledApp>&)> requestCoverage;
};

/// A section title as the look labels sections, for headers drawn by hand: font and ink.
QFont sectionHeaderFont(const LookReading& reading);
QColor sectionHeaderInk(const LookReading& reading);

/// What one row draws and says.
struct AppRowEntry {
    ScanResult::StoredStatus status;
    AppRowFacts facts;
    AppRowModel::StatusLine line;
    std::string spoken;
    bool vesk = false;
    UpdateChannel channel = UpdateChannel::sparkle;
    InstallOrigin origin = InstallOrigin::direct;
    /// The digest row's marks and whether its size is left out.
    std::vector<std::string> updateMarks;
    bool hidesSize = false;
    bool shaded = false;
    /// The digest's tick box: ticked, and whether it can be changed.
    struct Pick {
        bool picked = false;
        bool enabled = true;
        std::string help;
    };
    std::optional<Pick> pick;

    const std::string& id() const { return status.app.id; }
};

struct AppRow {
    /// The parts over the controller: each row's status action (an offered update's being its
    /// row action), its context menu, and the row marks' icon and source dot.
    static AppRowParts controllerParts(std::weak_ptr<UpdateController> controller,
                                       AppRowDesk desk = {});
    /// The row's entry over the controller's state of now.
    static AppRowEntry entry(UpdateController& controller,
                             const ScanResult::StoredStatus& status,
                             std::optional<std::string> lastUpdated, bool onMajorVersions,
                             std::optional<DigestItem> digestItem = std::nullopt);
    /// "Installed via <origin>".
    static std::string installationDetail(InstallOrigin origin);
    /// The text of the transition line: "<from> → <to>", with " · <trailing>" when given.
    static std::string transitionText(const std::string& from, const std::string& to,
                                      const std::optional<std::string>& trailing);
    /// The size text of a digest row or a transition line, with the note, if any.
    static std::optional<std::string> trailingText(std::optional<std::int64_t> sizeBytes,
                                                   const std::optional<std::string>& note);
};

/// The rows of a list, flat or in sections, with one painted column and one for the action.
class AppRowItems final : public QAbstractItemModel {
  public:
    enum Role { AppIdRole = Qt::UserRole + 1, KindRole, ShadedRole, FoldRole };
    enum class Kind { row, header, footer };
    static constexpr int rowColumn = 0;
    static constexpr int actionColumn = 1;

    struct Group {
        /// Absent for the one group of a flat list.
        std::optional<std::string> header;
        /// The header is the fold of the folded section.
        bool fold = false;
        bool open = true;
        /// Indexes into the entries; shown only while `open`.
        std::vector<std::size_t> rows;
        std::optional<std::string> footer;
    };
    struct Content {
        std::vector<AppRowEntry> entries;
        std::vector<Group> groups;
        bool flat = true;
    };

    explicit AppRowItems(QObject* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }

    Kind kindAt(const QModelIndex& index) const;
    const AppRowEntry* entryAt(const QModelIndex& index) const;
    const Group* groupAt(const QModelIndex& index) const;
    /// The index of the row of an application, invalid when it is not shown.
    QModelIndex indexOf(std::string_view id, int column = rowColumn) const;
    /// Every shown row's index in the first column, in order.
    std::vector<QModelIndex> rowIndexes() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    std::size_t shownRows(const Group& group) const;

    Content content_;
};

/// Paints the rows, headers and footers of `AppRowItems`; a click on a row's pick box calls
/// `onPick` with the row's application id.
class AppRowDelegate final : public QStyledItemDelegate {
  public:
    AppRowDelegate(AppRowParts parts, QObject* parent = nullptr);

    void setOnPick(std::function<void(const std::string&)> onPick) { onPick_ = std::move(onPick); }
    const AppRowParts& parts() const { return parts_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Where a row's pick box is drawn within its rectangle.
    static QRect pickRect(const QRect& row);

    /// Where a list row's source dot and origin name go (the name only when there is room).
    struct OriginPlaces {
        QRectF dot;
        std::optional<QRect> origin;
    };
    static OriginPlaces originPlaces(const QRect& row, int textLeft, const QFontMetrics& caption,
                                     const AppRowEntry& entry);
    /// Where the name and status line start.
    static int textLeft(const QRect& row, const AppRowEntry& entry);

    /// The dot's help is the source's name, the origin's "Installed via <origin>".
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                  const AppRowEntry& entry) const;
    void paintHeader(QPainter& painter, const QStyleOptionViewItem& option,
                     const QString& text) const;
    void paintFooter(QPainter& painter, const QStyleOptionViewItem& option,
                     const QString& text) const;

    AppRowParts parts_;
    std::function<void(const std::string&)> onPick_;
};

/// A list of application rows: the rows painted by `AppRowDelegate`, each row's action as its
/// index widget, the shading behind shaded rows, a group's header widget where `makeHeader`
/// gives one (the fold), and the owner's callbacks for opening, selecting all, selection
/// changes, the context menu and pick boxes.
class AppRowList final : public QTreeView {
  public:
    struct Callbacks {
        std::function<void(const std::vector<std::string>& ids, bool doubleClick)> open;
        /// Select-all: the owner decides what "all" is (a closed fold's rows included).
        std::function<void()> selectAll;
        std::function<void(std::set<std::string>)> selectionChanged;
        std::function<void(const std::string&)> pick;
        /// A header widget for a group (its index in the content), or null to paint the title.
        std::function<QWidget*(const AppRowItems::Group&, std::size_t, QWidget* parent)>
            makeHeader;
    };

    AppRowList(AppRowParts parts, Callbacks callbacks, QWidget* parent = nullptr);

    /// Shows the content, then marks `selected` (without telling the owner).
    void show(AppRowItems::Content content, const std::set<std::string>& selected);
    AppRowItems& items() const { return *items_; }
    std::set<std::string> selectedIDs() const;

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void markSelection(const std::set<std::string>& selected);
    void openSelection(bool doubleClick);

    AppRowItems* items_;
    AppRowDelegate* delegate_;
    Callbacks callbacks_;
    bool marking_ = false;
};

}  // namespace quellmark
