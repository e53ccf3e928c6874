#pragma once
// Buttons and badges in the look. Under classic a look button is the system's push button in the
// style its kind asks for; under Quellmark it is a flat rounded face in the look's colours, the
// size of the system button with the same label so both line up. A badge is a small count or word
// beside a row; asked to stand out, it does so only under classic.
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/LookButtons.hpp"

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace quellmark {

class LookButton final : public QPushButton {
  public:
    explicit LookButton(const QString& text, LookButtonKind kind = LookButtonKind::bordered,
                        QWidget* parent = nullptr);

    LookButtonKind kind() const { return kind_; }
    void setKind(LookButtonKind kind);
    /// A button whose action destroys something (the destructive role).
    bool destructive() const { return destructive_; }
    void setDestructive(bool destructive);

    /// The face under Quellmark: the default button (the one Return presses) is the coloured one.
    look_button::Fill fill() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

  private:
    LookButtonKind kind_;
    bool destructive_ = false;
};

/// The dialog's default action: Return presses it, and it looks like the system's default button.
void setLookDefaultButton(LookButton& button);

class LookBadge final : public QWidget {
  public:
    explicit LookBadge(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    /// Asks for increased prominence (`lookBadgeProminence(increased:)`).
    void setIncreasedProminence(bool increased);
    /// Whether it is drawn standing out now.
    bool drawnIncreased() const;

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    bool increased_ = false;
};

}  // namespace quellmark
