#pragma once
// What a row places beside an application's name: the version line from the installed version to
// the offered one (dropping its detail, then the installed version, when the row is narrow and
// may shed detail), a capsule tag with an optional spoken form, the Vesk tag (gone rather than
// squeezed when there is no room) and a security tag with its tooltip. Colours and numerals follow
// the look at each redraw.
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/RowTags.hpp"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace quellmark {

class VersionTransition final : public QWidget {
  public:
    VersionTransition(std::string from, std::string to, std::optional<std::string> trailing,
                      bool shedsDetail, QWidget* parent = nullptr);

    /// The form drawn at the current width: the first that fits whole, else the last.
    version_transition::Form shownForm() const;
    /// The texts drawn at the current width, in order (the arrow and the dot included).
    QStringList shownTexts() const;
    /// The width a form takes at the current font.
    double formWidth(version_transition::Form form) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Piece;
    std::vector<Piece> pieces(version_transition::Form form) const;
    QFont captionFont(bool medium) const;

    std::string from_;
    std::string to_;
    std::optional<std::string> trailing_;
    bool shedsDetail_;
};

class RowTag : public QWidget {
  public:
    explicit RowTag(QString text, std::optional<QString> spoken = std::nullopt,
                    QWidget* parent = nullptr);

    QString text() const { return text_; }
    /// Whether the capsule is drawn at the current size (a vanishing tag short of room is not).
    bool drawn() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    /// Beside a name: no row height added, and room kept after it.
    void setInline();
    /// Shows nothing and takes no room when it cannot be drawn whole.
    void setVanishing();

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QSizeF capsuleSize() const;
    QFont captionFont() const;

    QString text_;
    double vertical_ = 0;
    double trailing_ = 0;
    bool vanishing_ = false;
};

/// The tag of an update found by the Vesk.
class VeskRowTag final : public RowTag {
  public:
    explicit VeskRowTag(QWidget* parent = nullptr);
};

/// A security state's tag, with its explanation as the tooltip.
class SecurityRowTagView final : public RowTag {
  public:
    SecurityRowTagView(const QString& text, const QString& help, QWidget* parent = nullptr);
};

}  // namespace quellmark
