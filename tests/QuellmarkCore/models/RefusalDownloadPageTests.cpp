// The page a refused release's row offers instead of an install.
#include <gtest/gtest.h>

#include "QuellmarkCore/models/RefusalDownloadPage.hpp"

namespace quellmark {
namespace {

const Url kPageDownload = *Url::parse("https://example.com/Editor.zip");
const Url kPageNotes = *Url::parse("https://github.com/example/editor/releases/tag/v2");
const Url kPageManual = *Url::parse("https://example.com/download");
const Url kPageHome = *Url::parse("https://example.com/");

RemoteRelease pageRelease(bool download, bool notes, bool manual, bool home) {
    RemoteRelease release;
    release.latestVersion = "2.0";
    if (download) release.downloadURL = kPageDownload;
    if (notes) release.releaseNotesURL = kPageNotes;
    if (manual) release.manualPage = kPageManual;
    if (home) release.homePage = kPageHome;
    return release;
}

TEST(RefusalDownloadPage, TheWrongDownloadSendsThePersonToAPageAboutTheRelease) {
    using R = ReleaseRefusal;
    using C = UpdateChannel;
    struct Case {
        const char* name;
        R refusal;
        C channel;
        RemoteRelease release;
        std::optional<Url> expected;
    } cases[] = {
        {"github prefers the release page", R::differentApp, C::github,
         pageRelease(true, true, true, true), kPageNotes},
        {"github without notes: manual page", R::noAppInDownload, C::github,
         pageRelease(true, false, true, true), kPageManual},
        {"github with only a home page", R::differentApp, C::github,
         pageRelease(true, false, false, true), kPageHome},
        {"sparkle prefers the manual page", R::differentApp, C::sparkle,
         pageRelease(true, true, true, true), kPageManual},
        {"sparkle then the home page", R::noAppInDownload, C::sparkle,
         pageRelease(true, true, false, true), kPageHome},
        {"sparkle then the notes", R::differentApp, C::sparkle,
         pageRelease(true, true, false, false), kPageNotes},
        {"no page known: the download", R::differentApp, C::homebrew,
         pageRelease(true, false, false, false), kPageDownload},
        {"nothing at all", R::noAppInDownload, C::github, pageRelease(false, false, false, false),
         std::nullopt},
        {"other refusals give the download", R::signedWorse, C::github,
         pageRelease(true, true, true, true), kPageDownload},
        {"other refusals never fall back to a page", R::wrongArchitecture, C::sparkle,
         pageRelease(false, true, true, true), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloadPage(c.refusal, c.release, c.channel), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quellmark
