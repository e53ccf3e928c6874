#include "Quellmark/windows/ShellWindows.hpp"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>

#include <algorithm>
#include <stdexcept>

#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {
namespace {

using WindowList = std::vector<QPointer<QWidget>>;

void dropEmptyAnd(WindowList& list, const QWidget* window) {
    std::erase_if(list, [window](const QPointer<QWidget>& entry) {
        return entry.isNull() || entry.data() == window;
    });
}

bool listed(const WindowList& list, const QWidget* window) {
    return std::any_of(list.begin(), list.end(), [window](const QPointer<QWidget>& entry) {
        return !entry.isNull() && entry.data() == window;
    });
}

std::vector<MainWindowState> statesOf(const std::vector<QWidget*>& windows) {
    std::vector<MainWindowState> states;
    states.reserve(windows.size());
    for (const QWidget* window : windows) {
        states.push_back({window->isVisible() && !window->isMinimized(), window->isMinimized()});
    }
    return states;
}

}  // namespace

ShellWindows::ShellWindows(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    if (!hooks_.mainQueue) {
        throw std::invalid_argument("ShellWindows needs the main queue");
    }
    if (!hooks_.activeWindow) {
        hooks_.activeWindow = [] { return QApplication::activeWindow(); };
    }
    // The active window changes with focus moving between windows.
    connect(qApp, &QApplication::focusChanged, this, [this] { refreshKeyWindow(); });
}

ShellWindows::~ShellWindows() = default;

void ShellWindows::watch(QWidget* window) {
    window->removeEventFilter(this);
    window->installEventFilter(this);
}

void ShellWindows::record(QWidget* window) {
    if (!window || listed(closing_, window)) {
        return;
    }
    const bool isNew = !listed(entries_, window);
    dropEmptyAnd(entries_, window);
    dropEmptyAnd(closed_, window);
    if (isNew) {
        const std::vector<QWidget*> others = openNewestFirst();
        if (!others.empty()) {
            const auto states = statesOf(others);
            const auto kept = window_presentation_policy::windowToReuse(states);
            closeSecondWindow(window, others[static_cast<std::size_t>(kept.value_or(0))]);
            return;
        }
    }
    entries_.emplace_back(window);
    watch(window);
    if (isNew && hooks_.windowRequested) {
        hooks_.windowRequested();
    }
    refreshKeyWindow();
    if (!isNew) {
        return;
    }
    if (hooks_.windowArrived) {
        hooks_.windowArrived(*window);
    }
    QPointer<QWidget> arrived(window);
    QPointer<ShellWindows> self(this);
    hooks_.mainQueue->post([self, arrived] {
        if (!self || !arrived || !self->hooks_.bringForward) {
            return;
        }
        self->hooks_.bringForward(arrived->isVisible() ? arrived.data() : nullptr,
                                  WindowOpening::windowArrived);
    });
}

void ShellWindows::closeSecondWindow(QWidget* window, QWidget* kept) {
    dropEmptyAnd(closing_, nullptr);
    closing_.emplace_back(window);
    QPointer<ShellWindows> self(this);
    QPointer<QWidget> second(window);
    QPointer<QWidget> first(kept);
    hooks_.mainQueue->post([self, second, first] {
        if (!self) {
            return;
        }
        if (second) {
            QWidget* closingWindow = second.data();
            closingWindow->close();
            // Closing may have destroyed it (delete-on-close); drop its entry by the pointer.
            dropEmptyAnd(self->closing_, closingWindow);
            if (second) {
                self->closed_.emplace_back(second.data());
            }
        }
        if (first && self->contains(first.data()) && self->hooks_.bringForward) {
            self->hooks_.bringForward(first.data(), WindowOpening::inPlaceOfSecondWindow);
        }
    });
}

void ShellWindows::windowWillClose(QWidget* window) {
    if (!listed(entries_, window)) {
        return;
    }
    dropEmptyAnd(entries_, window);
    dropEmptyAnd(closed_, nullptr);
    closed_.emplace_back(window);
    refreshKeyWindow();
}

bool ShellWindows::contains(const QWidget* window) const {
    return window != nullptr && listed(entries_, window);
}

bool ShellWindows::hasVisibleWindow() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const QPointer<QWidget>& entry) {
        return !entry.isNull() && entry->isVisible() && !entry->isMinimized();
    });
}

std::vector<QWidget*> ShellWindows::openNewestFirst() const {
    std::vector<QWidget*> windows;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!it->isNull()) {
            windows.push_back(it->data());
        }
    }
    return windows;
}

QWidget* ShellWindows::frontmost() const {
    const std::vector<QWidget*> windows = openNewestFirst();
    if (windows.empty()) {
        return nullptr;
    }
    const auto states = statesOf(windows);
    return windows[static_cast<std::size_t>(
        window_presentation_policy::windowToReuse(states).value_or(0))];
}

bool ShellWindows::focusSearchField() {
    QWidget* target = nullptr;
    QWidget* active = hooks_.activeWindow();
    if (contains(active)) {
        target = active;
    } else {
        const auto windows = openNewestFirst();
        if (!windows.empty()) {
            target = windows.back();
        }
    }
    if (!target) {
        return false;
    }
    auto* field = target->findChild<QLineEdit*>(QString::fromLatin1(kSearchFieldName));
    if (!field || !field->isVisible() || !field->isEnabled()) {
        return false;
    }
    field->setFocus(Qt::ShortcutFocusReason);
    return field->hasFocus() || target->focusWidget() == field;
}

void ShellWindows::refreshKeyWindow() {
    const bool isKey = contains(hooks_.activeWindow());
    if (isKey != shellWindowIsKey_) {
        shellWindowIsKey_ = isKey;
        Q_EMIT shellWindowIsKeyChanged(isKey);
    }
}

bool ShellWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        windowWillClose(static_cast<QWidget*>(watched));
    }
    return false;
}

ShellWindowReporter::ShellWindowReporter(ShellWindows& registry, QWidget& shell)
    : QWidget(&shell), registry_(&registry) {
    setObjectName(QStringLiteral("shellWindowReporter"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShellWindowReporter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (registry_) {
        registry_->record(window());
    }
}

}  // namespace quellmark
