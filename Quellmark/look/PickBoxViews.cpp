#include "Quellmark/look/PickBoxViews.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/viewmodels/PickBoxes.hpp"

#include <QToolBar>
#include <QWidgetAction>

namespace quellmark {
namespace {

constexpr const char* pickBoxSearchProperty = "quellmarkSearchField";

QLineEdit* pickBoxSearchIn(QWidget& root) {
    for (QObject* child : root.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow()) {
            continue;
        }
        if (toolbar_search::isSearchField(*widget)) {
            return qobject_cast<QLineEdit*>(widget);
        }
        if (QLineEdit* found = pickBoxSearchIn(*widget)) {
            return found;
        }
    }
    return nullptr;
}

Qt::CheckState pickBoxCheck(UpdatePicks::SectionState state) {
    switch (pick_box::shown(state)) {
        case pick_box::Check::mixed:
            return Qt::PartiallyChecked;
        case pick_box::Check::on:
            return Qt::Checked;
        case pick_box::Check::off:
            break;
    }
    return Qt::Unchecked;
}

}  // namespace

RowPickBox::RowPickBox(const QString& appName, bool isOn,
                       std::optional<UpdatePicks::Refusal> refusal, std::function<void(bool)> set,
                       QWidget* parent)
    : QCheckBox(parent), isOn_(isOn), set_(std::move(set)) {
    setAccessibleName(QString::fromStdString(pick_box::rowSpokenLabel(appName.toStdString())));
    setPicked(isOn, refusal);
}

QString RowPickBox::help(std::optional<UpdatePicks::Refusal> refusal) {
    return QString::fromStdString(quellmark::tr(UpdatePicks::helpText(refusal)));
}

void RowPickBox::setPicked(bool isOn, std::optional<UpdatePicks::Refusal> refusal) {
    isOn_ = isOn;
    setChecked(isOn);
    setEnabled(!refusal);
    setToolTip(help(refusal));
}

void RowPickBox::nextCheckState() {
    // The box shows the owner's state; a click only asks for the other one.
    const bool wanted = !isOn_;
    setChecked(isOn_);
    if (set_) {
        set_(wanted);
    }
}

SectionPickBox::SectionPickBox(UpdatePicks::SectionState state, std::function<void()> toggle,
                               QWidget* parent)
    : QCheckBox(parent) {
    setTristate(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QString::fromStdString(pick_box::sectionHelp()));
    setAccessibleName(QString::fromStdString(pick_box::sectionSpokenLabel()));
    setSection(state, std::move(toggle));
}

void SectionPickBox::setSection(UpdatePicks::SectionState state, std::function<void()> toggle) {
    toggle_ = std::move(toggle);
    shown_ = pickBoxCheck(state);
    setCheckState(shown_);
    setEnabled(pick_box::enabled(state));
}

void SectionPickBox::nextCheckState() {
    setCheckState(shown_);
    if (toggle_) {
        const auto toggle = toggle_;  // the owner may give the box a new one while it runs
        toggle();
    }
}

namespace toolbar_search {

void markSearchField(QLineEdit& field) {
    field.setProperty(pickBoxSearchProperty, true);
    field.setClearButtonEnabled(true);
}

bool isSearchField(const QWidget& widget) {
    return qobject_cast<const QLineEdit*>(&widget) != nullptr &&
           widget.property(pickBoxSearchProperty).toBool();
}

QLineEdit* field(QWidget& window) {
    const auto toolBars = window.findChildren<QToolBar*>();
    // A search item of a tool bar first, then any tool bar item that is a search field.
    for (QToolBar* bar : toolBars) {
        for (QAction* action : bar->actions()) {
            auto* item = qobject_cast<QWidgetAction*>(action);
            QWidget* view = item != nullptr ? item->defaultWidget() : nullptr;
            if (view != nullptr && isSearchField(*view)) {
                return qobject_cast<QLineEdit*>(view);
            }
        }
    }
    for (QToolBar* bar : toolBars) {
        for (QAction* action : bar->actions()) {
            QWidget* view = bar->widgetForAction(action);
            if (view != nullptr && isSearchField(*view)) {
                return qobject_cast<QLineEdit*>(view);
            }
        }
    }
    return pickBoxSearchIn(window);
}

}  // namespace toolbar_search

}  // namespace quellmark
