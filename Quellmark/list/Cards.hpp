#pragma once
// The small frames the pages share: `EmptyStateView` fills a list or page that has nothing to
// show; `CardBackground` and `Callout` give content the card's background (the look's raised
// card over the quaternary fill that classic shows); `FieldBox` frames a text field; and
// `SharingNoticeCard` tells the person coverage data is shared now, with its three answers.
// Thread contract: GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "QuellmarkCore/look/LookInk.hpp"

class QLabel;
class QBoxLayout;

namespace quellmark {

class LookCard;
class LookSymbol;
class UpdateController;

class EmptyStateView final : public QWidget {
  public:
    static constexpr int messageWidth = 320;
    static constexpr int spacing = 10;

    EmptyStateView(std::string title, std::string message, std::string symbol, Ink tint,
                   QWidget* parent = nullptr);

    QLabel& titleLabel() const { return *title_; }
    QLabel& messageLabel() const { return *message_; }
    const std::string& symbol() const { return symbol_; }

  private:
    std::string symbol_;
    QLabel* title_;
    QLabel* message_;
};

/// The card's background behind whatever the widget holds.
class CardBackground : public QWidget {
  public:
    static constexpr double cornerRadius = 8;
    explicit CardBackground(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    LookCard* card_;
};

/// Content padded 12 points on every side, full width, on the card's background.
class Callout final : public CardBackground {
  public:
    static constexpr int padding = 12;
    explicit Callout(QWidget* content, QWidget* parent = nullptr);
};

/// A text field padded 4 points in a rounded frame with a 1-point border.
class FieldBox final : public QWidget {
  public:
    static constexpr double cornerRadius = 6;
    explicit FieldBox(QWidget* field, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The notice that coverage data is shared, with "Show What Is Sent", "Turn Off" and "OK".
class SharingNoticeCard final : public QWidget {
  public:
    static constexpr const char* headline =
        "Quellmark now shares which apps and versions this Mac runs";
    static constexpr const char* detail =
        "It carries no identifier and goes at most once a day. To stop it, turn off Share "
        "coverage data in Settings, Privacy.";

    /// `showWhatIsSent` opens Settings where the shared data is shown; `preferencesChanged`
    /// posts the preferences notice after either answer is saved.
    SharingNoticeCard(std::shared_ptr<UpdateController> controller, bool compact,
                      std::function<void()> showWhatIsSent,
                      std::function<void()> preferencesChanged, QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeButtons();

    bool compact_;
    QWidget* buttons_ = nullptr;
    QBoxLayout* buttonLayout_ = nullptr;
};

}  // namespace quellmark
