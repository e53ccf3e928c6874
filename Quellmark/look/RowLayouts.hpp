#pragma once
// The layout pieces lists and panes are built with. `RowColumns` lays out an application row: the
// name over the status line on the left, a trailing item and an action on the right, the width
// shared by the parts' measured ideal and minimum widths (`RowWidths`), every measurement cached
// until the items change. `RowLineRoom` reserves the height of one status line with an icon and
// draws nothing. `RowStripeFill` is the soft stripe behind shaded rows. `WrappingRow` lays items
// out on as many lines as its width needs (`FlowLines`).
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/RowWidths.hpp"

#include <QLayout>
#include <QList>
#include <QWidget>

namespace quellmark {

/// A layout over a plain list of items, owned and deleted with it; a change of the items
/// invalidates the layout.
class ItemListLayout : public QLayout {
  public:
    using QLayout::QLayout;
    ~ItemListLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

  protected:
    QList<QLayoutItem*> items_;
};

class RowColumns final : public ItemListLayout {
  public:
    /// Items in order: name, status line, trailing item, action and, optionally, a line room.
    RowColumns(double gap, double actionSpacing, double lineSpacing, QWidget* parent = nullptr);


    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    /// Any change of the items starts the measurements afresh.
    void invalidate() override;

    /// The widths the row's width was last split into (for tests and callers that align).
    RowWidths::Widths lastSplit() const { return lastSplit_; }
    std::size_t cachedMeasurements() const { return measured_.count(); }

  private:
    struct Measured {
        RowWidths::Widths widths;
        RowWidths::Measurements::Size name, line, trailing, action;
        double lineRoom = 0;
    };
    RowWidths::Measurements::Size measure(int part, std::optional<double> width) const;
    RowWidths::Measurements::Size cached(int part, std::optional<double> width) const;
    RowWidths::Parts parts() const;
    Measured measuredAt(double width) const;
    /// The width a proposal gives the row: ideal when none, else at least the minimum.
    double sizedWidth(std::optional<double> proposed) const;

    double gap_;
    double actionSpacing_;
    double lineSpacing_;
    mutable RowWidths::Measurements measured_;
    RowWidths::Widths lastSplit_;
};

/// One caption line with an icon, reserved and never drawn (nor read aloud).
class RowLineRoom final : public QWidget {
  public:
    explicit RowLineRoom(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool event(QEvent* event) override;
};

/// The stripe behind a shaded row: a rounded fill in the palette's row stripe, inset at the sides.
class RowStripeFill final : public QWidget {
  public:
    static constexpr double cornerRadius = 8;
    static constexpr double sidePadding = 10;

    explicit RowStripeFill(QWidget* parent = nullptr);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class WrappingRow final : public ItemListLayout {
  public:
    WrappingRow(double spacing, double lineSpacing, QWidget* parent = nullptr);


    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

  private:
    struct Arranged {
        std::vector<std::vector<std::size_t>> lines;
        std::vector<QSize> sizes;
    };
    /// Items at their ideal sizes (asked again at the limit when wider), broken into lines.
    Arranged arranged(std::optional<int> width) const;
    QSize arrangedSize(const Arranged& arranged) const;

    double spacing_;
    double lineSpacing_;
};

}  // namespace quellmark
