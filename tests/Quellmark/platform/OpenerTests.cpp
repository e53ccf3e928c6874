#include "Quellmark/platform/Opener.hpp"

#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"
#include "tests/Quellmark/harness/dbus/FakeFileManager.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"

#include <QStringList>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

struct OpenCase {
    const char* address;
    OpenResult result;
    const char* launched;  // what reached the desktop; null when nothing did
};

TEST(Opener, OpensOnlyWebAddressesFromOutsideData) {
    const OpenCase cases[] = {
        {"https://example.com/download?id=4&os=mac", OpenResult::opened,
         "https://example.com/download?id=4&os=mac"},
        {"http://example.com/notes.html", OpenResult::opened, "http://example.com/notes.html"},
        {"HTTPS://Example.COM/Release", OpenResult::opened, "https://example.com/Release"},
        {"  https://example.com/feed\n", OpenResult::opened, "https://example.com/feed"},
        {"file:///etc/passwd", OpenResult::refused, nullptr},
        {"FILE:///home/someone/.bashrc", OpenResult::refused, nullptr},
        {"javascript:alert(1)", OpenResult::refused, nullptr},
        {"JavaScript:alert(document.cookie)", OpenResult::refused, nullptr},
        {"data:text/html,<script>alert(1)</script>", OpenResult::refused, nullptr},
        {"/usr/share/applications/evil.desktop", OpenResult::refused, nullptr},
        {"evil.desktop", OpenResult::refused, nullptr},
        {"https://example.com/run/evil.desktop", OpenResult::refused, nullptr},
        {"https://example.com/run/evil%2Edesktop", OpenResult::refused, nullptr},
        {"slack://open?team=T1", OpenResult::refused, nullptr},
        {"vscode://file/etc/passwd", OpenResult::refused, nullptr},
        {"example.com/download", OpenResult::refused, nullptr},
        {"https:example.com", OpenResult::refused, nullptr},
        {"https:///no-host", OpenResult::refused, nullptr},
        {"https://exa mple.com/", OpenResult::refused, nullptr},
        {"https://example.com/\x01", OpenResult::refused, nullptr},
        {"", OpenResult::refused, nullptr},
        {"macappstore://apps.apple.com/app/id497799835", OpenResult::unavailable, nullptr},
        {"itms-apps://apps.apple.com/app/id497799835", OpenResult::unavailable, nullptr},
    };
    for (const auto& c : cases) {
        auto launcher = std::make_shared<testing::LaunchRecorder>();
        Opener opener(launcher);
        EXPECT_EQ(opener.open(c.address), c.result) << "address: " << c.address;
        if (c.launched == nullptr) {
            EXPECT_TRUE(launcher->launched.empty()) << "address: " << c.address;
        } else {
            EXPECT_EQ(launcher->launched, std::vector<std::string>{c.launched})
                << "address: " << c.address;
        }
    }
}

TEST(Opener, ReportsADesktopThatCouldNotOpen) {
    auto launcher = std::make_shared<testing::LaunchRecorder>(false);
    Opener opener(launcher);
    EXPECT_EQ(opener.open("https://example.com/"), OpenResult::failed);
    EXPECT_EQ(launcher->launched.size(), 1u);
}

std::optional<RevealResult> revealAndWait(Opener& opener, const std::filesystem::path& item) {
    std::optional<RevealResult> result;
    opener.reveal(item, [&](RevealResult r) { result = r; });
    // Waits generously: the bus may start slowly on a loaded machine.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 15000)) {
        ADD_FAILURE() << "reveal never finished";
    }
    return result;
}

// A private bus, so reveal tests never reach the desktop of whoever runs them.
class OpenerReveal : public ::testing::Test {
  protected:
    quellmark::testing::DesktopBus bus;
    quellmark::testing::TempDir dir;
    std::shared_ptr<testing::LaunchRecorder> launcher = std::make_shared<testing::LaunchRecorder>();
};

TEST_F(OpenerReveal, AsksTheFileManagerToSelectTheItem) {
    const auto item =
        dir.write("Some App.app/Contents/Info.plist", "x").parent_path().parent_path();
    quellmark::testing::FakeFileManager fileManager(bus);

    {
        Opener opener(launcher, bus.address().toStdString());
        EXPECT_EQ(revealAndWait(opener, item), RevealResult::shownInFileManager);
    }
    const auto expected = QUrl::fromLocalFile(QString::fromStdString(item.string()));
    const auto requests = fileManager.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, QStringLiteral("ShowItems"));
    EXPECT_EQ(requests[0].uris, QStringList{expected.toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(requests[0].uris.value(0).contains(QStringLiteral("Some%20App.app")));
    EXPECT_TRUE(launcher->launched.empty());
}

TEST_F(OpenerReveal, OpensTheFolderWhenNoFileManagerAnswers) {
    const auto item = dir.write("Apps/Tool.app", "x");
    Opener opener(launcher, bus.address().toStdString());
    EXPECT_EQ(revealAndWait(opener, item), RevealResult::openedFolder);
    const auto folder = QUrl::fromLocalFile(QString::fromStdString((dir / "Apps").string()));
    EXPECT_EQ(launcher->launched,
              std::vector<std::string>{folder.toString(QUrl::FullyEncoded).toStdString()});
}

TEST_F(OpenerReveal, OpensTheFolderWhenThereIsNoBusAtAll) {
    const auto item = dir.write("Tool.app", "x");
    Opener opener(launcher, "unix:path=" + (dir / "no-such-socket").string());
    EXPECT_EQ(revealAndWait(opener, item), RevealResult::openedFolder);
    EXPECT_EQ(launcher->launched.size(), 1u);
}

TEST_F(OpenerReveal, OpensNothingForAMissingItem) {
    Opener opener(launcher, bus.address().toStdString());
    EXPECT_EQ(revealAndWait(opener, dir / "Gone.app"), RevealResult::notFound);
    EXPECT_TRUE(launcher->launched.empty());
}

}  // namespace
}  // namespace quellmark
