#include "Quellmark/look/LookApplication.hpp"
#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookStore.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"

#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quellmark {
namespace {

QColor windowColour(const QWidget& window) {
    return window.palette().color(QPalette::Active, QPalette::Window);
}

QColor lookColour(LookRole role, LookAppearance side) {
    return toQColor(LookTokens::tokens(side)[role]);
}

class LookWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override { store.choose(LookChoice::quellmark); }

    LookStore store{nullptr};
    LookColorTables tables{store.drawn()};
    LookWindows windows{store, tables};
};

TEST_F(LookWindowsTest, PaintsShownWindowsAndGivesThemBackUnderClassic) {
    windows.start();
    windows.start();  // a second start changes nothing
    store.onChange = [this] { windows.applyAll(); };

    QMainWindow plain;
    QWidget ownPalette;
    QPalette own = ownPalette.palette();
    own.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    ownPalette.setPalette(own);
    ASSERT_TRUE(testing::showAndWait(plain));
    ASSERT_TRUE(testing::showAndWait(ownPalette));
    EXPECT_EQ(windowColour(plain), lookColour(LookRole::ground, LookAppearance::light));
    EXPECT_EQ(plain.palette().color(QPalette::Active, QPalette::Link),
              lookColour(LookRole::link, LookAppearance::light));
    EXPECT_EQ(windowColour(ownPalette), lookColour(LookRole::ground, LookAppearance::light));
    EXPECT_TRUE(plain.autoFillBackground());
    EXPECT_EQ(windows.rememberedCount(), 2u);

    store.choose(LookChoice::classic);
    EXPECT_EQ(windowColour(plain), QApplication::palette().color(QPalette::Active, QPalette::Window));
    EXPECT_FALSE(plain.testAttribute(Qt::WA_SetPalette));
    EXPECT_FALSE(plain.autoFillBackground());
    EXPECT_EQ(windowColour(ownPalette), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(windows.rememberedCount(), 0u);

    // Back again: painted anew, their own palettes remembered anew.
    store.choose(LookChoice::quellmark);
    EXPECT_EQ(windowColour(plain), lookColour(LookRole::ground, LookAppearance::light));
    EXPECT_EQ(windows.rememberedCount(), 2u);
    store.choose(LookChoice::classic);
    EXPECT_EQ(windowColour(ownPalette), QColor(0x12, 0x34, 0x56));
}

TEST_F(LookWindowsTest, RepaintsOnEveryGenerationAndSideNotOnColourIdentity) {
    store.onChange = [this] { windows.applyAll(); };
    windows.start();
    QMainWindow window;
    ASSERT_TRUE(testing::showAndWait(window));
    windows.setWindowSide(LookAppearance::dark);
    EXPECT_EQ(windowColour(window), lookColour(LookRole::ground, LookAppearance::dark));

    store.choose(LookChoice::custom);
    CustomLook custom = CustomLook::quellmark();
    custom.dark.seeds.setGround(LookColor::fromHex(0x202020));
    store.setCustom(custom);  // only the worn look's colours change
    EXPECT_EQ(windowColour(window), QColor(0x20, 0x20, 0x20));

    windows.setWindowSide(LookAppearance::light, true);
    EXPECT_EQ(windowColour(window), toQColor(custom.tokens(LookAppearance::light)[LookRole::ground]));
    EXPECT_EQ(window.palette().color(QPalette::Active, QPalette::WindowText),
              toQColor(custom.light.seeds.ink()));
}

TEST_F(LookWindowsTest, WidgetsOfAPaintedWindowDrawInTheLook) {
    windows.start();
    windows.setWindowSide(LookAppearance::dark);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Updates available"), &window);
    auto* list = new QListWidget(&window);
    list->addItems({QStringLiteral("Alpha 1.2"), QStringLiteral("Beta 3.4")});
    list->setCurrentRow(0);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(new QLineEdit(QStringLiteral("search"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("Update All"), &window));
    window.resize(320, 240);
    ASSERT_TRUE(testing::showAndWait(window));
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              lookColour(LookRole::ink, LookAppearance::dark));
    EXPECT_EQ(list->palette().color(QPalette::Base),
              lookColour(LookRole::ground, LookAppearance::dark));
    // The selected row: the translucent accent laid over the sidebar, drawn opaque.
    const auto& dark = LookTokens::builtInColors(LookAppearance::dark);
    EXPECT_EQ(list->palette().color(QPalette::Highlight),
              toQColor(dark.at(LookRole::selection).over(dark.at(LookRole::sidebar))));
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), lookColour(LookRole::ground, LookAppearance::dark));
    testing::screenshot(window, "look-dark-widgets");
}

TEST_F(LookWindowsTest, LeavesStandardDialogsAndPopupsAlone) {
    windows.start();
    QMessageBox alert(QMessageBox::Information, QStringLiteral("Note"), QStringLiteral("Text"));
    QMenu menu;
    QDialog ours;
    EXPECT_FALSE(LookWindows::paintsWindow(alert));
    EXPECT_FALSE(LookWindows::paintsWindow(menu));
    EXPECT_TRUE(LookWindows::paintsWindow(ours));
    const QColor before = windowColour(alert);
    alert.setModal(false);
    alert.show();
    windows.applyAll();
    EXPECT_EQ(windowColour(alert), before);
    // Only our own dialog, shown or not, was painted and remembered.
    EXPECT_EQ(windowColour(ours), lookColour(LookRole::ground, LookAppearance::light));
    EXPECT_EQ(windows.rememberedCount(), 1u);
    alert.hide();
}

TEST_F(LookWindowsTest, ForgetsClosedWindowsAtTheNextPass) {
    windows.start();
    auto window = std::make_unique<QMainWindow>();
    ASSERT_TRUE(testing::showAndWait(*window));
    EXPECT_EQ(windows.rememberedCount(), 1u);
    window.reset();
    windows.applyAll();
    EXPECT_EQ(windows.rememberedCount(), 0u);
}

TEST(LookApplicationTest, SettlesAtLaunchRepaintsOnChangeAndWritesAPendingLookAtTheEnd) {
    auto defaults = UserDefaults::inMemory();
    defaults->setBool("hasOnboarded", true);
    LookStore store(defaults, std::make_shared<QtLookScheduler>());
    QPalette darkDesktop;
    darkDesktop.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QMainWindow window;
    {
        LookApplication look(store, {true, false, darkDesktop, std::string("unix:path=/nonexistent")});
        EXPECT_EQ(store.look(), AppLook::classic);  // a returning install keeps the classic look
        EXPECT_TRUE(store.showsNotice());
        EXPECT_EQ(look.windows().windowSide(), LookAppearance::dark);
        ASSERT_TRUE(testing::showAndWait(window));
        EXPECT_EQ(look.windows().rememberedCount(), 0u);

        store.choose(LookChoice::custom);
        EXPECT_EQ(windowColour(window), toQColor(store.custom().dark.seeds.ground()));
        CustomLook edited = store.custom();
        edited.dark.seeds.setGround(LookColor::fromHex(0x101820));
        store.setCustom(edited);
        EXPECT_EQ(windowColour(window), QColor(0x10, 0x18, 0x20));
        EXPECT_TRUE(store.customUnwritten());
    }
    // Ending before the booked write ran still stores the last edit.
    EXPECT_FALSE(store.customUnwritten());
    EXPECT_EQ(CustomLook::fromStored(defaults->stringValue(CustomLook::storageKey))
                  ->dark.seeds.ground()
                  .hexString(),
              "101820");
}

TEST(LookApplicationTest, BookedWritesRunFromTheEventLoop) {
    QtLookScheduler scheduler;
    QEventLoop loop;
    bool ran = false;
    scheduler.after(std::chrono::milliseconds(1), [&] {
        ran = true;
        loop.quit();
    });
    EXPECT_FALSE(ran);  // never inside the call
    loop.exec();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quellmark
