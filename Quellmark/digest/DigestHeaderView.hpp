#pragma once
// The header band of the Updates page: a headline, a one-line readout, up to two buttons, a link
// that opens the list of applications in the running update, and a thin progress strip along the
// bottom edge. The page decides every value; the view only draws them. Its height never jumps
// between states: the readout always takes a line, and an invisible prominent button holds the
// first row at a prominent button's height when no button shows. The only state of its own is
// whether the running-apps list is open.
//
// Thread contract: GUI thread only.

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "QuellmarkCore/viewmodels/DigestHeaders.hpp"

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace quellmark {

class LookButton;
class ProgressStrip;

/// One compact row per application of the running update: its name and its state in words.
/// Up to ten rows show as they are; from eleven on they scroll within the same height.
class RunAppsList final : public QWidget {
  public:
    static constexpr int rowHeight = 22;
    static constexpr int listWidth = 340;
    static constexpr int rowsShown = 10;

    explicit RunAppsList(std::vector<DigestRunningApp> apps, double scale = 1.0,
                         QWidget* parent = nullptr);

    bool scrolls() const { return scrolls_; }
    /// The wording of `lines` (longest first, else `fallback`) that fits `width`: every wording
    /// but the last at its full width; the last is the fallback, elided at the tail.
    static QString stateLine(const std::vector<QString>& lines, const QString& fallback,
                             const QFontMetrics& metrics, int width);

  private:
    bool scrolls_ = false;
};

class DigestHeaderView final : public QWidget {
  public:
    struct Action {
        QString title;
        bool prominent = false;
        bool enabled = true;
        std::optional<QString> help;
        std::function<void()> run;
    };
    struct Content {
        QString headline;
        std::optional<QString> line;
        DigestHeaderProgress progress;
        std::optional<Action> action;
        std::optional<Action> secondary;
        std::vector<DigestRunningApp> apps;
    };

    explicit DigestHeaderView(QWidget* parent = nullptr);
    ~DigestHeaderView() override;

    /// Draws the content. When the number of applications changes to one or none, an open list
    /// closes.
    void setContent(Content content);
    const Content& content() const { return content_; }
    /// The empty header another band is drawn over: a single-space headline and nothing else.
    static Content invisible();

    bool showingApps() const { return showingApps_; }
    void setShowingApps(bool showing);

    /// What accessibility reads: the headline alone without a line, else one element "headline.
    /// line" on the readout (and the headline itself is not read).
    QString spokenReadout() const;
    bool headlineSpoken() const;

    QLabel& headlineLabel() const { return *headline_; }
    QLabel& readoutLabel() const { return *readout_; }
    /// The buttons standing now, left to right (secondary before primary).
    std::vector<QPushButton*> buttons() const;
    QPushButton* appsToggle() const;
    QWidget* appsPopup() const { return popup_; }
    ProgressStrip* progressStrip() const { return strip_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuildButtons();
    void placeStrip();

    Content content_;
    bool showingApps_ = false;
    QLabel* headline_;
    QLabel* readout_;
    QHBoxLayout* firstRow_;
    QHBoxLayout* secondRow_;
    QWidget* buttonsBox_;
    QPushButton* toggle_;
    QFrame* popup_ = nullptr;
    ProgressStrip* strip_ = nullptr;
};

}  // namespace quellmark
