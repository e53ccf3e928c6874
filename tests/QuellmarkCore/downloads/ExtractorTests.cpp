// The extractor over real archives: the payload search, nesting one level deep, the builds check
// and cleanup of the work folder on every failure.

#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ArchiveCompression;
using testing::ArchiveKind;
using testing::TempDir;

// Stands in for the scanner's bundle reading: a bundle reads when it holds Contents/facts with
// its id, short version and build version on three lines.
Extractor::Options extractorTestOptions() {
    Extractor::Options options;
    options.readBundle = [](const fs::path& bundle) -> std::optional<Extractor::BundleFacts> {
        std::ifstream in(bundle / "Contents/facts");
        Extractor::BundleFacts facts;
        if (!std::getline(in, facts.id)) return std::nullopt;
        std::getline(in, facts.shortVersion);
        std::getline(in, facts.buildVersion);
        return facts;
    };
    return options;
}

std::string extractorFacts(const std::string& id, const std::string& version = "1.0",
                           const std::string& build = "1") {
    return id + "\n" + version + "\n" + build + "\n";
}

InstalledApp extractorInstalled(const std::string& id, const std::string& bundlePath, const std::string& version,
                                const std::string& build) {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.path = Url::fileUrl(bundlePath);
    app.shortVersion = version;
    app.buildVersion = build;
    return app;
}

TEST(ExtractorTests, FindsTheApplicationAtTheTopOrOneFolderDown) {
    struct Case {
        const char* label;
        ArchiveBuilder builder;
        const char* archive;
        std::optional<std::string> relative;  // nothing: noAppFound
    };
    const std::vector<Case> cases = {
        {"top level", ArchiveBuilder(ArchiveKind::zip).file("Editor.app/Contents/facts", extractorFacts("e")),
         "e.ZIP", "Editor.app"},
        {"in a folder, next to a link", ArchiveBuilder(ArchiveKind::tar, ArchiveCompression::gzip)
                                            .file("Editor 2/Editor.app/Contents/facts", extractorFacts("e"))
                                            .symlink("Applications", "Editor 2"),
         "e.tar.gz", "Editor 2/Editor.app"},
        {"three levels down", ArchiveBuilder(ArchiveKind::zip).file("a/b/Editor.app/Contents/facts", "x"), "e.zip",
         std::nullopt},
        {"a link named like an application", ArchiveBuilder(ArchiveKind::zip)
                                                 .file("real/thing/Editor.app/x", "x")
                                                 .symlink("Editor.app", "real/thing/Editor.app"),
         "e.zip", std::nullopt},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const auto work = dir / "Work/app";
        const auto archive = c.builder.write(dir / c.archive);
        if (c.relative) {
            const auto payload = Extractor::extractApp(archive, work, "e", nullptr, extractorTestOptions());
            EXPECT_EQ(payload, (ExtractedPayload{work / *c.relative, *c.relative})) << c.label;
        } else {
            try {
                Extractor::extractApp(archive, work, "e", nullptr, extractorTestOptions());
                ADD_FAILURE() << c.label;
            } catch (const ExtractError& error) {
                EXPECT_EQ(error.kind(), ExtractErrorKind::noAppFound) << c.label;
            }
            EXPECT_FALSE(fs::exists(work)) << c.label << ": removed after the failure";
        }
    }
}

TEST(ExtractorTests, PrefersTheIdentifierWhateverTheOrderAndTakesTheFirstWithoutOne) {
    const TempDir dir;
    const auto archive = ArchiveBuilder(ArchiveKind::zip)
                             .file("A Installer.pkg", "pkg")
                             .file("B.app/Contents/facts", extractorFacts("other"))
                             .file("Z.app/Contents/facts", extractorFacts("e"))
                             .write(dir / "e.zip");
    const auto work = dir / "Work";
    EXPECT_EQ(Extractor::extractApp(archive, work, "e", nullptr, extractorTestOptions()).url, work / "Z.app");
    EXPECT_EQ(Extractor::extractApp(archive, work, std::nullopt, nullptr, extractorTestOptions()).url,
              work / "A Installer.pkg");
}

TEST(ExtractorTests, SeveralBuildsOfTheInstalledApplicationGoToTheFlavourRule) {
    const TempDir dir;
    const auto work = dir / "Work";
    const auto twoBuilds = ArchiveBuilder(ArchiveKind::zip)
                               .file("Intel/Editor.app/Contents/facts", extractorFacts("e", "2.0", "200-intel"))
                               .file("Silicon/Editor.app/Contents/facts", extractorFacts("e", "2.0", "200-silicon"))
                               .write(dir / "two.zip");
    const auto silicon = extractorInstalled("e", "/Applications/Editor.app", "1.0", "100-silicon");
    EXPECT_EQ(Extractor::extractApp(twoBuilds, work, "e", &silicon, extractorTestOptions()),
              (ExtractedPayload{work / "Silicon/Editor.app", std::string("Silicon/Editor.app")}));

    const auto plain = extractorInstalled("e", "/Applications/Editor.app", "1.0", "100");
    const auto sameWords = ArchiveBuilder(ArchiveKind::zip)
                               .file("One/Editor.app/Contents/facts", extractorFacts("e", "2.0", "200 beta"))
                               .file("Two/Editor.app/Contents/facts", extractorFacts("e", "2.0", "200 nightly"))
                               .write(dir / "same.zip");
    EXPECT_NO_THROW(Extractor::extractApp(twoBuilds, work, "e", &plain, extractorTestOptions()));
    try {
        // Beta and nightly at once: neither build can be told to be the installed one.
        const auto both = extractorInstalled("e", "/Applications/Editor.app", "1.0", "100 beta nightly");
        const auto chosen = Extractor::extractApp(sameWords, work, "e", &both, extractorTestOptions());
        ADD_FAILURE() << chosen.url;
    } catch (const ExtractError& error) {
        EXPECT_EQ(error, ExtractError::ambiguousBuild());
    }
    EXPECT_FALSE(fs::exists(work));

    // Only the first build carries the installed identifier: no flavour question.
    const auto oneCounts = ArchiveBuilder(ArchiveKind::zip)
                               .file("A/Editor.app/Contents/facts", extractorFacts("e", "2.0", "200 beta"))
                               .file("B/Editor.app/Contents/facts", extractorFacts("other", "2.0", "200 nightly"))
                               .write(dir / "one.zip");
    EXPECT_EQ(Extractor::extractApp(oneCounts, work, "e", &silicon, extractorTestOptions()).url,
              work / "A/Editor.app");
}

TEST(ExtractorTests, OpensOneNestedArchiveButNotTwoLevels) {
    const TempDir dir;
    const auto work = dir / "Work";
    const auto inner = ArchiveBuilder(ArchiveKind::tar, ArchiveCompression::xz)
                           .file("Editor.app/Contents/facts", extractorFacts("e"))
                           .bytes();
    const auto outer = ArchiveBuilder(ArchiveKind::zip).file("Editor.tar.xz", inner).write(dir / "outer.zip");
    EXPECT_EQ(Extractor::extractApp(outer, work, "e", nullptr, extractorTestOptions()),
              (ExtractedPayload{work / "nested/Editor.app", std::nullopt}));

    const auto middle = ArchiveBuilder(ArchiveKind::zip).file("Editor.tar.xz", inner).bytes();
    const auto twoDeep = ArchiveBuilder(ArchiveKind::zip).file("middle.zip", middle).write(dir / "deep.zip");
    const auto twoInside =
        ArchiveBuilder(ArchiveKind::zip).file("a.zip", middle).file("b.zip", middle).write(dir / "two.zip");
    for (const auto& archive : {twoDeep, twoInside}) {
        try {
            Extractor::extractApp(archive, work, "e", nullptr, extractorTestOptions());
            ADD_FAILURE() << archive;
        } catch (const ExtractError& error) {
            EXPECT_EQ(error, ExtractError::noAppFound()) << archive;
        }
        EXPECT_FALSE(fs::exists(work)) << archive;
    }
}

TEST(ExtractorTests, EveryFailureLeavesNoWorkFolder) {
    const TempDir dir;
    const auto work = dir / "Work";
    fs::create_directories(work / "stale");
    const auto package = dir.write("e.pkg", "xar");
    const auto rar = dir.write("e.rar", "rar");
    const auto hostile = ArchiveBuilder(ArchiveKind::zip).file("ok", "x").file("../b", "x").write(dir / "h.zip");
    const auto broken = dir.write("broken.tar.gz", "not an archive");
    struct Case {
        fs::path archive;
        ExtractError error;
    };
    const std::vector<Case> cases = {
        {package, ExtractError::unsupportedFormat()},
        {rar, ExtractError::unsupportedFormat()},
        {hostile, ExtractError::toolFailed("the archive names an unsafe path: ../b")},
    };
    for (const auto& c : cases) {
        try {
            Extractor::extractApp(c.archive, work, "e", nullptr, extractorTestOptions());
            ADD_FAILURE() << c.archive;
        } catch (const ExtractError& error) {
            EXPECT_EQ(error, c.error) << c.archive;
        }
        EXPECT_FALSE(fs::exists(work)) << c.archive;
    }
    EXPECT_THROW(Extractor::extractApp(broken, work, "e", nullptr, extractorTestOptions()), ExtractError);
    EXPECT_FALSE(fs::exists(work));

    const auto archive = ArchiveBuilder(ArchiveKind::tar).file("Editor.app/Contents/facts", extractorFacts("e"))
                             .write(dir / "c.tar");
    EXPECT_THROW(Extractor::extractApp(archive, work, "e", nullptr, extractorTestOptions(), [] { return true; }),
                 CancelledError);
    EXPECT_FALSE(fs::exists(work));
}

TEST(ExtractorTests, AnApplicationWithALinkLeavingItsBundleIsRefused) {
    const auto hostile = [](ArchiveKind kind, ArchiveCompression compression) {
        return ArchiveBuilder(kind, compression)
            .file("Other/editor", "#!/bin/sh\n", 0755)
            .file("Editor.app/Contents/facts", extractorFacts("e"))
            .directory("Editor.app/Contents/MacOS")
            .symlink("Editor.app/Contents/MacOS/Editor", "../../../Other/editor");
    };
    struct Case {
        ArchiveBuilder builder;
        const char* name;
    };
    const std::vector<Case> cases = {
        {hostile(ArchiveKind::zip, ArchiveCompression::none), "e.zip"},
        {hostile(ArchiveKind::tar, ArchiveCompression::gzip), "e.tar.gz"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const auto work = dir / "Work";
        const auto archive = c.builder.write(dir / c.name);
        try {
            Extractor::extractApp(archive, work, "e", nullptr, extractorTestOptions());
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ExtractError& error) {
            EXPECT_EQ(error, ExtractError::toolFailed(
                                 "the payload Editor.app holds a link leading outside it: Contents/MacOS/Editor"))
                << c.name;
        }
        EXPECT_FALSE(fs::exists(work)) << c.name;
    }

    // Links that stay inside the bundle are an application's own (frameworks' current versions).
    const TempDir dir;
    const auto archive = ArchiveBuilder(ArchiveKind::zip)
                             .file("Editor.app/Contents/facts", extractorFacts("e"))
                             .file("Editor.app/Contents/Frameworks/F.framework/Versions/A/F", "f")
                             .symlink("Editor.app/Contents/Frameworks/F.framework/Versions/Current", "A")
                             .symlink("Editor.app/Contents/Frameworks/F.framework/F", "Versions/Current/F")
                             .write(dir / "fine.zip");
    const auto payload = Extractor::extractApp(archive, dir / "Work", "e", nullptr, extractorTestOptions());
    EXPECT_EQ(payload.relativePath, std::optional<std::string>("Editor.app"));
}

TEST(ExtractorTests, RelativePathsAreValidated) {
    EXPECT_EQ(Extractor::relativePath("/w/a/E.app", "/w"), "a/E.app");
    EXPECT_EQ(Extractor::relativePath("/elsewhere/E.app", "/w"), "E.app");
    for (const char* bad : {"", "a/b/E.app", "../E.app", "/E.app", "a//E.app", "a/"}) {
        EXPECT_THROW(Extractor::validatedPayload("/w/E.app", bad), ExtractError) << bad;
    }
    EXPECT_EQ(Extractor::validatedPayload("/w/a/E.app", "a/E.app").relativePath, "a/E.app");
}

}  // namespace
}  // namespace quellmark
