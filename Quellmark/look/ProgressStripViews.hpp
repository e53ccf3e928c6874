#pragma once
// Progress inside rows and status lines. `ProgressStrip` is the system's thin linear bar
// (indeterminate without a fraction); under the Quellmark look it is tinted with the look's Vesk
// colour, and known amounts are drawn by `LookProgressBar` in its place (the system bar keeps the
// room). `CheckingStrip` is an indeterminate strip beside the word "Checking…", shown while one
// application is checked.
//
// Thread contract: GUI thread only.

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

namespace quellmark {

/// The look's own bar: a faint track and a fill in the Vesk colour, 4 points high.
class LookProgressBar final : public QWidget {
  public:
    explicit LookProgressBar(QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    /// The fill's width at the current width.
    double fillWidth() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_ = 0;
};

class ProgressStrip final : public QWidget {
  public:
    explicit ProgressStrip(std::optional<double> fraction = std::nullopt, QWidget* parent = nullptr);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return fraction_; }

    /// What accessibility reads: the label "Progress" and this value.
    QString spokenValue() const;
    /// Whether each bar is seen now.
    bool systemBarShown() const;
    bool lookBarShown() const;
    QProgressBar& systemBar() const { return *system_; }
    LookProgressBar& lookBar() const { return *look_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void restyle();

    std::optional<double> fraction_;
    QProgressBar* system_;
    LookProgressBar* look_;
};

class CheckingStrip final : public QWidget {
  public:
    explicit CheckingStrip(QWidget* parent = nullptr);

    ProgressStrip& strip() const { return *strip_; }
    QLabel& word() const { return *word_; }

  private:
    ProgressStrip* strip_;
    QLabel* word_;
};

}  // namespace quellmark
