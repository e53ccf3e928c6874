#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "Quellmark/list/ExternalPage.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"

namespace quellmark {
namespace {

// No session bus answers, so a shown item opens its folder through the launcher.
struct ExternalPageRig {
    quellmark::testing::TempDir dir;
    std::shared_ptr<testing::LaunchRecorder> launcher = std::make_shared<testing::LaunchRecorder>();
    Opener opener{launcher, "unix:path=" + (dir / "no-such-socket").string()};
    std::vector<std::string> lookUps;
    std::optional<Url> known;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ExternalPage page{opener,
                      [this](std::string_view id) {
                          lookUps.emplace_back(id);
                          return known;
                      },
                      clock};

    std::string folderAddress(const std::filesystem::path& item) const {
        return QUrl::fromLocalFile(QString::fromStdString(item.parent_path().string()))
            .toString(QUrl::FullyEncoded)
            .toStdString();
    }
    bool waitForLaunch() {
        return QTest::qWaitFor([&] { return !launcher->launched.empty(); }, 15000);
    }
};

TEST(ExternalPage, StorePagesOpenNothingHere) {
    ExternalPageRig rig;
    EXPECT_FALSE(rig.page.openAppStorePage(409183694));
    EXPECT_FALSE(rig.page.openAppStorePage(std::nullopt));
    rig.page.openAppStoreUpdates();
    EXPECT_TRUE(rig.launcher->launched.empty());
}

TEST(ExternalPage, UpdaterCopyThenPageThenFallback) {
    {
        ExternalPageRig rig;
        ManagedUpdater updater;
        updater.name = "Vendor Updater";
        updater.bundleID = "com.example.vendor.updater";
        updater.url = Url::parse("https://example.com/updates");
        const auto copy = rig.dir.write("Apps/Vendor Updater.app", "x");
        rig.known = Url::fileUrl(copy);
        rig.page.openUpdater(updater, Url::fileUrl(rig.dir / "Editor.app"));
        ASSERT_TRUE(rig.waitForLaunch());
        EXPECT_EQ(rig.launcher->launched, std::vector<std::string>{rig.folderAddress(copy)});
    }
    {
        ExternalPageRig rig;  // not installed: the page
        ManagedUpdater updater;
        updater.bundleID = "com.example.vendor.updater";
        updater.url = Url::parse("https://example.com/updates");
        rig.page.openUpdater(updater, Url::fileUrl(rig.dir / "Editor.app"));
        EXPECT_EQ(rig.launcher->launched, std::vector<std::string>{"https://example.com/updates"});
    }
    {
        ExternalPageRig rig;  // neither: the application itself is shown
        const auto fallback = rig.dir.write("Apps/Editor.app", "x");
        rig.page.openUpdater(ManagedUpdater{}, Url::fileUrl(fallback));
        ASSERT_TRUE(rig.waitForLaunch());
        EXPECT_EQ(rig.launcher->launched, std::vector<std::string>{rig.folderAddress(fallback)});
    }
}

TEST(ExternalPage, InstalledAnswersComeFromTheIndexOncePerMinute) {
    ExternalPageRig rig;
    EXPECT_FALSE(rig.page.isInstalled("com.example.vendor.updater"));
    rig.known = Url::fileUrl(rig.dir / "Updater.app");
    EXPECT_FALSE(rig.page.isInstalled("com.example.vendor.updater"));
    EXPECT_EQ(rig.lookUps.size(), 1u);
    rig.clock->advance(std::chrono::seconds(60));
    EXPECT_TRUE(rig.page.isInstalled("com.example.vendor.updater"));
    EXPECT_EQ(rig.lookUps.size(), 2u);
}

}  // namespace
}  // namespace quellmark
