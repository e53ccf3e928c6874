#include "Quellmark/menubar/MenuBarPanelWindows.hpp"

#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace quellmark {

namespace {

std::vector<QPointer<QWidget>>& panelWindowEntries() {
    static std::vector<QPointer<QWidget>> entries;
    return entries;
}

}  // namespace

void MenuBarPanelWindows::record(QWidget* window) {
    auto& entries = panelWindowEntries();
    std::erase_if(entries, [](const QPointer<QWidget>& entry) { return entry.isNull(); });
    if (window == nullptr || contains(window)) {
        return;
    }
    entries.emplace_back(window);
}

bool MenuBarPanelWindows::contains(const QWidget* window) {
    if (window == nullptr) {
        return false;
    }
    const auto& entries = panelWindowEntries();
    return std::any_of(entries.begin(), entries.end(), [window](const QPointer<QWidget>& entry) {
        return !entry.isNull() && entry.data() == window;
    });
}

std::size_t MenuBarPanelWindows::entryCount() {
    return panelWindowEntries().size();
}

MenuBarPanelReporter::MenuBarPanelReporter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menuBarPanelReporter"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    recordWindow();
}

bool MenuBarPanelReporter::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        recordWindow();
    }
    return QWidget::event(event);
}

void MenuBarPanelReporter::recordWindow() {
    // A reporter without a parent is no panel's content yet: it has no window to record.
    if (parentWidget() != nullptr) {
        MenuBarPanelWindows::record(window());
    }
}

}  // namespace quellmark
