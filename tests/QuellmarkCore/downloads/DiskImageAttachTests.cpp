// The attach loop over a scripted disk image tool (busy answers, licence prompts, cancellation),
// and the file-systems note of a refused mount.

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* kAttachBusyText =
    "hdiutil attach exited with status 1\nhdiutil: attach failed - Resource temporarily unavailable\n\r\n";

// A scripted tool: attach fails with the given texts in turn and then succeeds; every failed
// attach leaves a half-made mount that "info" lists until a "detach" removes it.
struct AttachScript {
    explicit AttachScript(std::vector<std::string> texts) : failures(std::move(texts)) {}

    std::vector<std::string> failures;
    std::vector<std::string> verbs{};
    bool halfMounted = false;
    std::string mountPoint{};

    DiskImageToolRun tool() {
        return [this](const std::string&, const std::vector<std::string>& arguments, const std::optional<std::string>& input,
                      const ExtractCancellationTest&) -> std::string {
            verbs.push_back(arguments.at(0));
            if (arguments[0] == "attach") {
                EXPECT_EQ(input, std::optional<std::string>("Y\nY\n"));
                mountPoint = arguments.back();
                if (failures.empty()) return "/dev/disk7\t\t" + mountPoint + "\n";
                const std::string text = failures.front();
                failures.erase(failures.begin());
                halfMounted = true;
                throw ExtractError::toolFailed(text);
            }
            if (arguments[0] == "info") {
                std::string images;
                if (halfMounted) {
                    images = "<dict><key>image-path</key><string>/i.dmg</string><key>system-entities</key><array><dict>"
                             "<key>dev-entry</key><string>/dev/disk7</string><key>mount-point</key><string>" +
                             mountPoint + "</string></dict></array></dict>";
                }
                return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>images</key><array>" + images +
                       "</array></dict></plist>";
            }
            if (arguments[0] == "detach") {
                halfMounted = false;
                return "";
            }
            throw std::logic_error("unexpected verb " + arguments[0]);
        };
    }
};

TEST(DiskImageAttachTests, BusyAttachesAreRetriedOnTheScheduleWithADetachBeforeEach) {
    const TempDir dir;
    AttachScript script({kAttachBusyText, kAttachBusyText, kAttachBusyText});
    std::vector<double> pauses;
    Extractor::attach(dir / "i.dmg", dir / "mount", {}, script.tool(), [&](double s) { pauses.push_back(s); });
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 1, 2}));
    EXPECT_EQ(std::count(script.verbs.begin(), script.verbs.end(), "attach"), 4);
    EXPECT_EQ(std::count(script.verbs.begin(), script.verbs.end(), "detach"), 3);
    EXPECT_EQ(script.verbs.back(), "attach");
}

TEST(DiskImageAttachTests, SixBusyAttachesEndWithTheTriedLine) {
    const TempDir dir;
    AttachScript script(std::vector<std::string>(6, kAttachBusyText));
    std::vector<double> pauses;
    try {
        Extractor::attach(dir / "i.dmg", dir / "mount", {}, script.tool(), [&](double s) { pauses.push_back(s); });
        FAIL() << "attached";
    } catch (const ExtractError& error) {
        EXPECT_EQ(error.text(), "hdiutil attach exited with status 1\nhdiutil: attach failed - Resource temporarily "
                                "unavailable\nhdiutil attach was tried 6 times over 15.5 seconds");
    }
    EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0.0), 15.5);
    EXPECT_EQ(std::count(script.verbs.begin(), script.verbs.end(), "attach"), 6);
}

TEST(DiskImageAttachTests, LicenceFailuresAndOtherErrorsAreNotRetried) {
    const TempDir dir;
    const std::string licence = "hdiutil attach exited with status 1\nhdiutil: attach canceled - resource busy";
    AttachScript script({licence});
    std::vector<double> pauses;
    const auto sleep = [&](double s) { pauses.push_back(s); };
    try {
        Extractor::attach(dir / "i.dmg", dir / "mount", {}, script.tool(), sleep);
        FAIL() << "attached";
    } catch (const ExtractError& error) {
        EXPECT_EQ(error, ExtractError::toolFailed(licence));
    }
    EXPECT_TRUE(pauses.empty());

    // Through the extractor, the licence text becomes its own error and nothing is left.
    AttachScript again({licence});
    Extractor::Options options;
    options.diskImageTool = again.tool();
    options.sleep = sleep;
    try {
        Extractor::extractApp(dir.write("Staging/i.dmg", "x"), dir / "Work/i", std::nullopt, nullptr, options);
        FAIL() << "extracted";
    } catch (const ExtractError& error) {
        EXPECT_EQ(error.kind(), ExtractErrorKind::licenseAgreementRequired);
    }
    EXPECT_FALSE(fs::exists(dir / "Work/i"));
    EXPECT_FALSE(again.halfMounted);  // the failure path detached the own mount

    // An error that is no tool failure goes out unchanged after one attempt.
    int calls = 0;
    const DiskImageToolRun refusing = [&](const std::string&, const std::vector<std::string>&,
                                          const std::optional<std::string>&, const ExtractCancellationTest&) -> std::string {
        ++calls;
        throw ExtractError::noAppFound();
    };
    EXPECT_THROW(Extractor::attach(dir / "i.dmg", dir / "mount", {}, refusing, sleep), ExtractError);
    EXPECT_EQ(calls, 1);
}

TEST(DiskImageAttachTests, CancellationDuringTheSecondPauseEndsBeforeTheThirdAttempt) {
    const TempDir dir;
    AttachScript script(std::vector<std::string>(6, kAttachBusyText));
    ExtractCancellationFlag flag;
    int pauses = 0;
    EXPECT_THROW(Extractor::attach(dir / "i.dmg", dir / "mount", flag.test(), script.tool(),
                                   [&](double) {
                                       if (++pauses == 2) flag.cancel();
                                   }),
                 CancelledError);
    EXPECT_EQ(std::count(script.verbs.begin(), script.verbs.end(), "attach"), 2);
}

TEST(DiskImageAttachTests, FileSystemsAreReadFromTheImageInformation) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    const auto partition = [](const std::string& names) {
        return "<dict><key>partition-filesystems</key><dict>" + names + "</dict></dict>";
    };
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"after a warning, each name once",
         "hdiutil: WARNING: imageinfo is deprecated\n" + head +
             "<dict><key>partitions</key><dict><key>partitions</key><array>" +
             partition("<key>HFS</key><string/><key>APFS</key><string/>") + "<dict/>" +
             partition("<key>HFS</key><string/>") + "</array></dict></dict></plist>",
         {"APFS", "HFS"}},
        {"without a declaration",
         "<plist version=\"1.0\"><dict><key>partitions</key><dict><key>partitions</key><array>" +
             partition("<key>Iso</key><string/>") + "</array></dict></dict></plist>",
         {"Iso"}},
        {"a partition that is no dictionary",
         head + "<dict><key>partitions</key><dict><key>partitions</key><array><string/>" +
             partition("<key>HFS</key><string/>") + "</array></dict></dict></plist>",
         {}},
        {"partitions not nested", head + "<dict><key>partitions</key><array/></dict></plist>", {}},
        {"no property list", "hdiutil: imageinfo failed", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Extractor::fileSystems(c.text), c.names) << c.label;
}

TEST(DiskImageAttachTests, TheFileSystemsNoteSaysWhatTheImageInformationGave) {
    const auto answering = [](std::function<std::string()> body) -> DiskImageToolRun {
        return [body](const std::string&, const std::vector<std::string>& arguments, const std::optional<std::string>&,
                      const ExtractCancellationTest&) {
            EXPECT_EQ(arguments.at(0), "imageinfo");
            return body();
        };
    };
    struct Case {
        const char* label;
        std::function<std::string()> body;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"only deprecation warnings",
         [] () -> std::string {
             throw ExtractError::toolFailed(
                 "hdiutil imageinfo exited with status 1\nhdiutil: WARNING: imageinfo is deprecated\n");
         },
         "hdiutil imageinfo exited with status 1"},
        {"an empty failure text", [] () -> std::string { throw ExtractError::toolFailed(""); },
         "hdiutil imageinfo failed and printed nothing"},
        {"could not start", [] () -> std::string { throw std::runtime_error("no such file"); },
         "hdiutil imageinfo could not be run"},
        {"no file system", [] { return std::string("<plist version=\"1.0\"><dict/></plist>"); },
         "hdiutil imageinfo reads no file system in the image"},
        {"two names",
         [] {
             return std::string("<plist version=\"1.0\"><dict><key>partitions</key><dict><key>partitions</key><array>"
                                "<dict><key>partition-filesystems</key><dict><key>HFS</key><string/><key>APFS</key>"
                                "<string/></dict></dict></array></dict></dict></plist>");
         },
         "hdiutil imageinfo reads APFS, HFS in the image, so the image is sound and this Mac refused to mount it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Extractor::fileSystemsNote("/i.dmg", answering(c.body), {}), c.note) << c.label;
    }
    EXPECT_THROW(Extractor::fileSystemsNote("/i.dmg", answering([]() -> std::string { throw CancelledError(); }), {}),
                 CancelledError);
}

}  // namespace
}  // namespace quellmark
