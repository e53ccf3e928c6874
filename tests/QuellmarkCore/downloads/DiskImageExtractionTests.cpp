// Disk images through the extractor with the real tool: the payload is copied out, the image is
// detached on every path, and no folder is left behind.

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ArchiveKind;
using testing::TempDir;

struct DmgExtraction {
    TempDir dir;
    DiskImageToolRun tool = makeTool();
    std::vector<double> pauses{};

    DiskImageToolRun makeTool() const {
        DiskImageTool::Settings settings;
        settings.registry = dir / "Support/DiskImages.json";
        return DiskImageTool(settings).runner();
    }
    Extractor::Options options() {
        Extractor::Options options;
        options.readBundle = [](const fs::path& bundle) -> std::optional<Extractor::BundleFacts> {
            std::ifstream in(bundle / "Contents/facts");
            Extractor::BundleFacts facts;
            if (!std::getline(in, facts.id)) return std::nullopt;
            return facts;
        };
        options.diskImageTool = tool;
        options.sleep = [this](double s) { pauses.push_back(s); };
        return options;
    }
    ExtractedPayload extract(const fs::path& download) {
        return Extractor::extractApp(download, dir / "Work/e", "e", nullptr, options());
    }
    bool nothingAttached() const { return DiskImageMounts::attached(tool).empty(); }
};

TEST(DiskImageExtractionTests, TheApplicationIsCopiedOutOfTheImageAndTheImageDetached) {
    DmgExtraction bench;
    const auto image = ArchiveBuilder(ArchiveKind::iso9660)
                           .file("Editor 2/Editor.app/Contents/facts", "e\n")
                           .file("Editor 2/Editor.app/Contents/MacOS/Editor", "#!/bin/sh\n")
                           .file("ReadMe.txt", "hello")
                           .write(bench.dir / "Staging/e/Editor.dmg");
    const auto work = bench.dir / "Work/e";
    const auto payload = bench.extract(image);
    EXPECT_EQ(payload, (ExtractedPayload{work / "Editor.app", std::string("Editor 2/Editor.app")}));
    EXPECT_EQ(bench.dir.read("Work/e/Editor.app/Contents/MacOS/Editor"), "#!/bin/sh\n");
    EXPECT_FALSE(fs::exists(work / "mount"));
    EXPECT_FALSE(fs::exists(work / "ReadMe.txt"));
    EXPECT_TRUE(bench.nothingAttached());
    EXPECT_TRUE(bench.pauses.empty());
}

TEST(DiskImageExtractionTests, AnImageInsideAZipIsOpenedIntoNestedAndDetached) {
    DmgExtraction bench;
    const auto inner = ArchiveBuilder(ArchiveKind::iso9660).file("Editor.app/Contents/facts", "e\n").bytes();
    const auto zip = ArchiveBuilder(ArchiveKind::zip).file("Editor.dmg", inner).write(bench.dir / "Staging/e/e.zip");
    const auto work = bench.dir / "Work/e";
    EXPECT_EQ(bench.extract(zip), (ExtractedPayload{work / "nested/Editor.app", std::nullopt}));
    EXPECT_FALSE(fs::exists(work / "nested/mount"));
    EXPECT_TRUE(bench.nothingAttached());

    // An image that holds only another image: one level of nesting, then noAppFound.
    const auto innermost = ArchiveBuilder(ArchiveKind::iso9660).file("Editor.app/Contents/facts", "e\n").bytes();
    const auto outer = ArchiveBuilder(ArchiveKind::iso9660).file("Inner.dmg", innermost).bytes();
    const auto deep = ArchiveBuilder(ArchiveKind::zip).file("Outer.dmg", outer).write(bench.dir / "Staging/e/deep.zip");
    try {
        bench.extract(deep);
        FAIL() << "extracted";
    } catch (const ExtractError& error) {
        EXPECT_EQ(error.kind(), ExtractErrorKind::noAppFound);
    }
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(bench.nothingAttached());
}

TEST(DiskImageExtractionTests, EveryFailureDetachesTheImageAndRemovesTheWorkFolder) {
    struct Case {
        const char* label;
        ArchiveBuilder image;
        ExtractErrorKind kind;
    };
    const std::vector<Case> cases = {
        {"no application", ArchiveBuilder(ArchiveKind::iso9660).file("ReadMe.txt", "x"), ExtractErrorKind::noAppFound},
        {"a link out", ArchiveBuilder(ArchiveKind::tar).file("Editor.app/Contents/facts", "e\n").symlink("Editor.app/x", "../../etc"),
         ExtractErrorKind::toolFailed},
    };
    for (const auto& c : cases) {
        DmgExtraction bench;
        const auto image = c.image.write(bench.dir / "Staging/e/Editor.dmg");
        try {
            bench.extract(image);
            ADD_FAILURE() << c.label << ": extracted";
        } catch (const ExtractError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.label << ": " << error.text();
        }
        EXPECT_FALSE(fs::exists(bench.dir / "Work/e")) << c.label;
        EXPECT_TRUE(bench.nothingAttached()) << c.label;
    }

    DmgExtraction bench;
    const auto image = ArchiveBuilder(ArchiveKind::iso9660).file("Editor.app/Contents/facts", "e\n").write(bench.dir / "e.dmg");
    EXPECT_THROW(Extractor::extractApp(image, bench.dir / "Work/e", "e", nullptr, bench.options(), [] { return true; }),
                 CancelledError);
    EXPECT_FALSE(fs::exists(bench.dir / "Work/e"));
    EXPECT_TRUE(bench.nothingAttached());
}

TEST(DiskImageExtractionTests, AnApplicationWithALinkLeavingItsBundleIsRefusedAfterTheCopy) {
    DmgExtraction bench;
    // Inside the image the link stays inside; the copied application would point out of itself.
    const auto image = ArchiveBuilder(ArchiveKind::tar)
                           .file("Other/editor", "#!/bin/sh\n", 0755)
                           .file("Editor.app/Contents/facts", "e\n")
                           .directory("Editor.app/Contents/MacOS")
                           .symlink("Editor.app/Contents/MacOS/Editor", "../../../Other/editor")
                           .write(bench.dir / "Staging/e/Editor.dmg");
    try {
        bench.extract(image);
        ADD_FAILURE() << "accepted";
    } catch (const ExtractError& error) {
        EXPECT_EQ(error, ExtractError::toolFailed(
                             "the payload Editor.app holds a link leading outside it: Contents/MacOS/Editor"));
    }
    EXPECT_FALSE(fs::exists(bench.dir / "Work/e"));
    EXPECT_TRUE(bench.nothingAttached());
}

TEST(DiskImageExtractionTests, AnImageLeftAttachedByAnEarlierRunIsDetachedFirst) {
    DmgExtraction bench;
    const auto image = ArchiveBuilder(ArchiveKind::iso9660)
                           .file("Editor.app/Contents/facts", "e\n")
                           .write(bench.dir / "Staging/e/Editor.dmg");
    const auto work = bench.dir / "Work/e";
    Extractor::attach(image, work / "mount", {}, bench.tool, [](double) {});
    Extractor::attach(image, work / "nested/mount", {}, bench.tool, [](double) {});
    ASSERT_EQ(DiskImageMounts::attached(bench.tool).size(), 2u);

    EXPECT_EQ(bench.extract(image), (ExtractedPayload{work / "Editor.app", std::string("Editor.app")}));
    EXPECT_TRUE(bench.nothingAttached());
    EXPECT_FALSE(fs::exists(work / "nested"));
    EXPECT_TRUE(bench.pauses.empty()) << "a free mount point needs no retry";
}

}  // namespace
}  // namespace quellmark
