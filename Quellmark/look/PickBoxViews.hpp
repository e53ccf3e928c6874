#pragma once
// The tick boxes of "Update Selected" and the finding of a window's search field. A row's box shows
// whether its update is picked and hands a change to its owner; it is disabled, with the reason as
// its help, when the update cannot be picked. A section header's box shows the section's state
// (mixed when only some are picked); a click asks the owner to tick or clear the section and the
// box keeps showing the model's state until the owner gives it the new one.
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>

namespace quellmark {

class RowPickBox final : public QCheckBox {
  public:
    RowPickBox(const QString& appName, bool isOn, std::optional<UpdatePicks::Refusal> refusal,
               std::function<void(bool)> set, QWidget* parent = nullptr);

    /// The owner's latest picked state and refusal.
    void setPicked(bool isOn, std::optional<UpdatePicks::Refusal> refusal);
    static QString help(std::optional<UpdatePicks::Refusal> refusal);

  protected:
    void nextCheckState() override;

  private:
    bool isOn_;
    std::function<void(bool)> set_;
};

class SectionPickBox final : public QCheckBox {
  public:
    SectionPickBox(UpdatePicks::SectionState state, std::function<void()> toggle,
                   QWidget* parent = nullptr);

    /// The owner's latest section state and toggle.
    void setSection(UpdatePicks::SectionState state, std::function<void()> toggle);

  protected:
    void nextCheckState() override;

  private:
    Qt::CheckState shown_ = Qt::Unchecked;
    std::function<void()> toggle_;
};

namespace toolbar_search {

/// Marks a line edit as a search field, the kind `field` looks for.
void markSearchField(QLineEdit& field);
bool isSearchField(const QWidget& widget);

/// The window's search field: the first search field standing as an item of one of its tool
/// bars; else the first found depth-first through the window, children in order; else none.
QLineEdit* field(QWidget& window);

}  // namespace toolbar_search

}  // namespace quellmark
