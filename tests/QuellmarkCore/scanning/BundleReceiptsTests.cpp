#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/BundleReceipts.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::FakeMacTools;
using testing::TempDir;

bool isComponent(std::string_view extension) {
    return extension == "component";
}

// A root with fake pkgutil, and the receipt files of the given packages in place.
struct ReceiptsFixture {
    TempDir dir;
    FakeMacTools mac{dir.path()};

    ReceiptsFixture() { paths::setRootForTesting(dir.path()); }
    ~ReceiptsFixture() { paths::setRootForTesting(std::nullopt); }

    void package(const std::string& identifier, std::vector<std::string> directories) {
        mac.receipt({.identifier = identifier, .directories = std::move(directories)});
        dir.write("var/db/receipts/" + identifier + ".plist", "<plist/>");
    }
    std::vector<std::string> listedReceipts() const {
        std::vector<std::string> listed;
        for (const auto& call : mac.calls(MacTool::pkgutil)) {
            EXPECT_EQ(call.size(), 3u);
            EXPECT_EQ(call.front(), "--files");
            EXPECT_EQ(call.back(), "--only-dirs");
            listed.push_back(call.at(1));
        }
        return listed;
    }
};

TEST(BundleReceipts, MatchesBundlesBelowTheRootAndBelowAUsersLibraryBySuffix) {
    ReceiptsFixture f;
    f.package("com.vendor.synth.pkg",
              {"Library", "Library/Audio/Plug-Ins/Components",
               "Library/Audio/Plug-Ins/Components/Synth.component",
               "Library/Audio/Plug-Ins/Components/Synth.component/Contents",
               "Library/Audio/Plug-Ins/Components/Synth.component/Contents/Resources.component"});
    const std::vector<std::string> bundles{
        "/Library/Audio/Plug-Ins/Components/Synth.component",            // "/" + line
        "/Users/me/Library/Audio/Plug-Ins/Components/Synth.component",   // ends with "/" + line
        "/Users/me/Library/Audio/Plug-Ins/Components/XSynth.component",  // no "/" before the line
        "/Library/Audio/Plug-Ins/Components/Synth.component/Contents",   // line fails the kind
        "/Library/Audio/Plug-Ins/Components/Other.component",
    };
    const auto tokens = BundleReceipts(f.mac.tools())
                            .caskTokens(bundles, isComponent, {{"com.vendor.synth.pkg", "synth"}});
    EXPECT_EQ(tokens, (BundleReceipts::CaskTokens{{bundles[0], "synth"}, {bundles[1], "synth"}}));
}

TEST(BundleReceipts, FirstReceiptInIdentifierOrderWinsAndFailingReceiptsAreSkipped) {
    ReceiptsFixture f;
    const std::string bundle = "/Library/PreferencePanes/Tool.prefPane";
    f.package("b.second", {"Library/PreferencePanes/Tool.prefPane"});
    f.package("a.first", {"Library/PreferencePanes/Tool.prefPane"});
    f.package("0.broken", {"Library/PreferencePanes/Tool.prefPane"});
    f.mac.when(MacTool::pkgutil, "--files 0.broken --only-dirs", {.exitCode = 1});
    f.mac.receipt({.identifier = "c.noreceiptfile", .directories = {"Library/PreferencePanes/X"}});

    const auto isPane = [](std::string_view e) { return e == "prefPane"; };
    const auto tokens = BundleReceipts(f.mac.tools())
                            .caskTokens({bundle}, isPane,
                                        {{"b.second", "tool@beta"},
                                         {"a.first", "tool"},
                                         {"0.broken", "broken"},
                                         {"c.noreceiptfile", "missing"}});
    EXPECT_EQ(tokens, (BundleReceipts::CaskTokens{{bundle, "tool"}}));
    // The missing receipt costs no run; every existing one is run, even after the bundle matched.
    EXPECT_EQ(f.listedReceipts(), (std::vector<std::string>{"0.broken", "a.first", "b.second"}));
}

TEST(BundleReceipts, RefusesUnsafeIdentifiersFromTheIndexBeforeTouchingAPathOrPkgutil) {
    ReceiptsFixture f;
    f.package("com.vendor.safe", {"Library/Audio/Plug-Ins/Components/Safe.component"});
    std::vector<std::filesystem::path> asked;
    const BundleReceipts receipts(f.mac.tools(), [&](const std::filesystem::path& p) {
        asked.push_back(p);
        return true;
    });
    const std::vector<std::string> unsafe{
        "../../../etc/passwd", "com/vendor", "com..vendor", "-rf", "--files", ""};
    BundleReceipts::ReceiptIndex index{{"com.vendor.safe", "safe"}};
    for (const auto& identifier : unsafe) {
        index.emplace(identifier, "evil");
        EXPECT_FALSE(BundleReceipts::isSafeIdentifier(identifier)) << identifier;
    }
    const auto tokens = receipts.caskTokens({"/Library/Audio/Plug-Ins/Components/Safe.component"},
                                            isComponent, index);
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_EQ(asked, (std::vector<std::filesystem::path>{f.dir /
                                                         "var/db/receipts/com.vendor.safe.plist"}));
    EXPECT_EQ(f.listedReceipts(), (std::vector<std::string>{"com.vendor.safe"}));
}

TEST(BundleReceipts, AudioPluginsMatchOnlyFoldersOfAPluginFormat) {
    ReceiptsFixture f;
    f.package("com.vendor.fx",
              {"Library/Audio/Plug-Ins/VST3/Fx.VST3", "Library/Audio/Plug-Ins/VST/Fx.bundle"});
    const auto vst3 = Url::fileUrl("/Library/Audio/Plug-Ins/VST3/Fx.VST3");
    const auto other = Url::fileUrl("/Library/Audio/Plug-Ins/VST/Fx.bundle");
    const auto tokens =
        BundleReceipts(f.mac.tools())
            .caskTokens(std::vector<AudioPluginBundle>{{vst3}, {other}}, {{"com.vendor.fx", "fx"}});
    EXPECT_EQ(tokens, (BundleReceipts::CaskTokens{{"/Library/Audio/Plug-Ins/VST3/Fx.VST3", "fx"}}));
}

TEST(BundleReceipts, EmptyIndexOrAbsentToolGivesNothingAndAStopEndsTheWalk) {
    ReceiptsFixture f;
    f.package("com.vendor.a", {"A.component"});
    const BundleReceipts receipts(f.mac.tools());
    EXPECT_TRUE(receipts.caskTokens({"/A.component"}, isComponent, {}).empty());
    EXPECT_TRUE(f.mac.calls(MacTool::pkgutil).empty());

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(receipts.caskTokens({"/A.component"}, isComponent, {{"com.vendor.a", "a"}},
                                     stop.get_token()),
                 CancelledError);

    f.mac.remove(MacTool::pkgutil);
    EXPECT_TRUE(
        receipts.caskTokens({"/A.component"}, isComponent, {{"com.vendor.a", "a"}}).empty());
}

}  // namespace
}  // namespace quellmark
