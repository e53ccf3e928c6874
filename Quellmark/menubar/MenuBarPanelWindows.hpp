#pragma once
// Which windows have carried the menu-bar panel, so the Dock icon policy never counts the
// panel's window as an open window. The panel puts a `MenuBarPanelReporter` in its content; the
// reporter records the window it lands in. Records hold their windows weakly: a closed and
// deleted window drops out by itself.
//
// Thread contract: GUI thread only; the list needs no lock.

#include <QWidget>

#include <cstddef>

namespace quellmark {

namespace MenuBarPanelWindows {
/// Drops the records of deleted windows (keeping the order of the rest), then adds `window`
/// unless it is recorded already.
void record(QWidget* window);
/// `window` is a recorded window (the same object); never true for a deleted one.
bool contains(const QWidget* window);
/// The records kept now, dead ones included until the next `record`.
std::size_t entryCount();
}  // namespace MenuBarPanelWindows

/// An invisible widget that records the window it is placed in, each time it moves into one or
/// is shown there.
class MenuBarPanelReporter final : public QWidget {
  public:
    explicit MenuBarPanelReporter(QWidget* parent = nullptr);

  protected:
    bool event(QEvent* event) override;

  private:
    void recordWindow();
};

}  // namespace quellmark
