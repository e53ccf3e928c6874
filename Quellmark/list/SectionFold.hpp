#pragma once
// The header of a list section that folds away: a full-width line with a chevron (pointing down
// while open), an optional source dot and the title, optionally after a tick box that picks or
// clears the section's updates. The owner keeps the open state: the fold shows what it is given
// and calls `toggle` on a click anywhere on the line.
// Thread contract: GUI thread only.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Quellmark/list/AppRow.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"

namespace quellmark {

class SectionPickBox;

class SectionFold final : public QWidget {
  public:
    struct Pick {
        UpdatePicks::SectionState state;
        std::function<void()> toggle;
    };

    static constexpr int minimumHeight = 36;

    SectionFold(std::string title, bool open, std::optional<UpdateChannel> channel,
                std::optional<Pick> pick, std::function<void()> toggle,
                AppRowParts parts = {}, QWidget* parent = nullptr);

    bool isOpen() const { return open_; }
    QAbstractButton& button() const { return *button_; }
    SectionPickBox* pickBox() const { return pickBox_; }

  private:
    bool open_;
    QAbstractButton* button_;
    SectionPickBox* pickBox_ = nullptr;
};

}  // namespace quellmark
