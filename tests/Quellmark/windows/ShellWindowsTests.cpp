// The registry keeps one shell window: a second one that reports itself is closed on the next
// turn of the main queue and the kept one comes forward; windows are real offscreen windows that
// report through the shell's reporter.
#include "Quellmark/windows/ShellWindows.hpp"

#include "QuellmarkCore/support/MainQueue.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QLineEdit>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace quellmark {
namespace {

// The registry with hooks that write down what it asked for.
struct ShellRegistryRig {
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    int requested = 0;
    std::vector<QWidget*> arrived;
    std::vector<std::pair<QWidget*, WindowOpening>> broughtForward;
    QWidget* active = nullptr;
    std::unique_ptr<ShellWindows> registry;

    ShellRegistryRig() {
        ShellWindows::Hooks hooks;
        hooks.mainQueue = queue;
        hooks.windowRequested = [this] { ++requested; };
        hooks.windowArrived = [this](QWidget& window) { arrived.push_back(&window); };
        hooks.bringForward = [this](QWidget* window, WindowOpening opening) {
            broughtForward.emplace_back(window, opening);
        };
        hooks.activeWindow = [this] { return active; };
        registry = std::make_unique<ShellWindows>(std::move(hooks));
    }

    // A main window whose shell reports itself when shown.
    std::unique_ptr<QMainWindow> shellWindow() const {
        auto window = std::make_unique<QMainWindow>();
        auto* shell = new QWidget(window.get());
        window->setCentralWidget(shell);
        new ShellWindowReporter(*registry, *shell);
        window->resize(400, 300);
        return window;
    }
};

TEST(ShellWindowsTests, KeepsOneWindowAndClosesASecondOnTheNextTurn) {
    ShellRegistryRig rig;
    auto first = rig.shellWindow();
    ASSERT_TRUE(quellmark::testing::showAndWait(*first));
    EXPECT_TRUE(rig.registry->contains(first.get()));
    EXPECT_EQ(rig.arrived, std::vector<QWidget*>{first.get()});
    EXPECT_EQ(rig.requested, 1);
    rig.queue->runUntilIdle();
    ASSERT_EQ(rig.broughtForward.size(), 1U);
    EXPECT_EQ(rig.broughtForward[0], std::make_pair(static_cast<QWidget*>(first.get()),
                                                    WindowOpening::windowArrived));

    // Reported again (the shell was rebuilt): it only moves to the newest place.
    rig.registry->record(first.get());
    rig.queue->runUntilIdle();
    EXPECT_EQ(rig.arrived.size(), 1U);
    EXPECT_EQ(rig.broughtForward.size(), 1U);
    EXPECT_EQ(rig.registry->entries().size(), 1U);

    auto second = rig.shellWindow();
    second->show();
    EXPECT_FALSE(rig.registry->contains(second.get()));
    ASSERT_EQ(rig.registry->closing().size(), 1U);
    EXPECT_TRUE(second->isVisible()) << "closed on the next turn, not at once";
    rig.queue->runUntilIdle();
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(rig.registry->closing().empty());
    ASSERT_EQ(rig.registry->closed().size(), 1U);
    EXPECT_EQ(rig.registry->closed()[0].data(), second.get());
    ASSERT_EQ(rig.broughtForward.size(), 2U);
    EXPECT_EQ(rig.broughtForward[1], std::make_pair(static_cast<QWidget*>(first.get()),
                                                    WindowOpening::inPlaceOfSecondWindow));
    EXPECT_EQ(rig.arrived.size(), 1U) << "the frame keeper never sees the second window";
    EXPECT_EQ(rig.registry->openNewestFirst(), std::vector<QWidget*>{first.get()});
}

TEST(ShellWindowsTests, KeepsTheMinimisedOrHiddenWindowAndAnswersFrontmost) {
    ShellRegistryRig rig;
    EXPECT_EQ(rig.registry->frontmost(), nullptr);
    auto first = rig.shellWindow();
    first->show();
    first->showMinimized();
    EXPECT_EQ(rig.registry->frontmost(), first.get());
    EXPECT_FALSE(rig.registry->hasVisibleWindow());
    auto second = rig.shellWindow();
    second->show();
    rig.queue->runUntilIdle();
    EXPECT_EQ(rig.broughtForward.back(), std::make_pair(static_cast<QWidget*>(first.get()),
                                                        WindowOpening::inPlaceOfSecondWindow));

    // Hidden but not minimised: still the one registered window that comes forward.
    first->setWindowState(Qt::WindowNoState);
    first->hide();
    EXPECT_EQ(rig.registry->frontmost(), first.get());
    auto third = rig.shellWindow();
    third->show();
    rig.queue->runUntilIdle();
    EXPECT_FALSE(third->isVisible());
    EXPECT_EQ(rig.broughtForward.back().first, first.get());

    // Closed: no longer a shell window, though the object still exists in `closed`.
    first->show();
    first->close();
    EXPECT_FALSE(rig.registry->contains(first.get()));
    EXPECT_EQ(rig.registry->frontmost(), nullptr);
    EXPECT_EQ(rig.registry->closed().back().data(), first.get());
    // A window the system shows again after closing is recorded again and leaves `closed`.
    first->show();
    EXPECT_TRUE(rig.registry->contains(first.get()));
    for (const auto& entry : rig.registry->closed()) {
        EXPECT_NE(entry.data(), first.get());
    }
}

TEST(ShellWindowsTests, FocusesTheSearchFieldOnlyWhereThereIsOne) {
    ShellRegistryRig rig;
    EXPECT_FALSE(rig.registry->focusSearchField()) << "no shell window";
    auto window = rig.shellWindow();
    ASSERT_TRUE(quellmark::testing::showAndWait(*window));
    EXPECT_FALSE(rig.registry->focusSearchField()) << "no search field";

    auto* field = new QLineEdit(window->centralWidget());
    field->setObjectName(QString::fromLatin1(ShellWindows::kSearchFieldName));
    field->show();
    window->activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(rig.registry->focusSearchField());
    EXPECT_EQ(window->focusWidget(), field);
}

TEST(ShellWindowsTests, TellsWhetherTheActiveWindowIsAShellWindow) {
    ShellRegistryRig rig;
    auto window = rig.shellWindow();
    std::vector<bool> told;
    QObject::connect(rig.registry.get(), &ShellWindows::shellWindowIsKeyChanged,
                     [&told](bool isKey) { told.push_back(isKey); });
    rig.active = window.get();
    window->show();
    EXPECT_TRUE(rig.registry->shellWindowIsKey());
    rig.registry->record(window.get());  // unchanged: not told again
    window->close();
    EXPECT_FALSE(rig.registry->shellWindowIsKey());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quellmark
