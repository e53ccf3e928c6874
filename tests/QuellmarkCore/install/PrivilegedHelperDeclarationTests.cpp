// The helpers bundles declare, read from real bundles, and which are live here: blessed helpers
// in the launch daemons folder of a test root, daemons known to a fake launchctl.
#include "QuellmarkCore/install/LaunchdSystemDomain.hpp"
#include "QuellmarkCore/install/PrivilegedHelperDeclaration.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::BundleBuilder;
using testing::PlistValue;

/// A bundle declaring `blessed` helpers and shipping daemons with `daemonLabels`.
fs::path helperBundle(const fs::path& folder, const std::vector<std::string>& blessed,
                      const std::vector<std::string>& daemonLabels) {
    BundleBuilder builder("Tool");
    if (!blessed.empty()) {
        PlistValue::Dict helpers;
        for (const auto& label : blessed) {
            helpers[label] = PlistValue("anchor apple generic");
        }
        builder.set("SMPrivilegedExecutables", PlistValue(helpers));
    }
    const fs::path bundle = builder.build(folder);
    int n = 0;
    for (const auto& label : daemonLabels) {
        testing::writePlistFile(
            bundle / "Contents/Library/LaunchDaemons" / ("job" + std::to_string(n++) + ".plist"),
            PlistValue(PlistValue::Dict{{"Label", PlistValue(label)}}));
    }
    return bundle;
}

class PrivilegedHelpers : public ::testing::Test {
  protected:
    void TearDown() override { paths::setRootForTesting(std::nullopt); }
    testing::TempDir dir;
};

TEST_F(PrivilegedHelpers, ReadsWhatABundleDeclares) {
    const fs::path bundle = helperBundle(dir / "a", {"com.b.helper", "com.a.helper"}, {"com.z.d", "com.y.d"});
    // Files that add nothing: hidden, another extension, no label, an unreadable property list.
    const fs::path daemons = bundle / "Contents/Library/LaunchDaemons";
    testing::writePlistFile(daemons / ".hidden.plist", PlistValue(PlistValue::Dict{{"Label", PlistValue("com.h")}}));
    testing::writePlistFile(daemons / "job.txt", PlistValue(PlistValue::Dict{{"Label", PlistValue("com.t")}}));
    testing::writePlistFile(daemons / "empty.PLIST", PlistValue(PlistValue::Dict{{"Label", PlistValue("")}}));
    testing::writePlistFile(daemons / "upper.PLIST", PlistValue(PlistValue::Dict{{"Label", PlistValue("com.y.d")}}));
    std::ofstream(daemons / "broken.plist") << "not a plist";

    const auto declared = PrivilegedHelperDeclaration::read(bundle);
    EXPECT_EQ(declared, (PrivilegedHelperDeclaration{{"com.a.helper", "com.b.helper"},
                                                     {"com.y.d", "com.z.d"}}));
    EXPECT_TRUE(declared.refreshMayAskForPassword());
    EXPECT_EQ(PrivilegedHelperDeclaration::read(BundleBuilder("Plain").build(dir / "b")),
              PrivilegedHelperDeclaration::none());
}

TEST_F(PrivilegedHelpers, LiveHelpersOfEitherCopyAreAskedOfTheSystem) {
    testing::FakeMacTools mac(dir / "root");
    paths::setRootForTesting(mac.root());
    mac.launchdJob({.label = "com.new.daemon"});
    fs::create_directories(mac.root() / "Library/LaunchDaemons");
    std::ofstream(mac.root() / "Library/LaunchDaemons/com.old.helper.plist") << "x";

    const fs::path installed = helperBundle(dir / "installed", {"com.old.helper", "com.gone.helper"}, {"bad label"});
    const fs::path incoming = helperBundle(dir / "incoming", {}, {"com.new.daemon", "com.absent.daemon"});
    const auto tools = mac.tools();
    const auto live = PrivilegedHelperDeclaration::live(
        installed, incoming, [](const std::string& label) { return LaunchdSystemDomain::hasBlessedJob(label); },
        [&](const std::string& label) { return LaunchdSystemDomain::knows(label, tools); });
    EXPECT_EQ(live, (PrivilegedHelperDeclaration{{"com.old.helper"}, {"com.new.daemon"}}));
    // The unusable label never reached launchctl.
    for (const auto& call : mac.calls(MacTool::launchctl)) {
        for (const auto& argument : call) {
            EXPECT_EQ(argument.find(' '), std::string::npos);
        }
    }
    EXPECT_EQ(mac.calls(MacTool::launchctl).size(), 2u);

    // Nothing declared: nothing is asked.
    const fs::path plain = BundleBuilder("Plain").build(dir / "plain");
    int asked = 0;
    const auto count = [&](const std::string&) { return ++asked > 0; };
    EXPECT_EQ(PrivilegedHelperDeclaration::live(plain, plain, count, count),
              PrivilegedHelperDeclaration::none());
    EXPECT_EQ(asked, 0);
}

TEST_F(PrivilegedHelpers, OnlyUsableLabelsNameAFileOrReachLaunchctl) {
    testing::FakeMacTools mac(dir / "root");
    paths::setRootForTesting(mac.root());
    const std::string longest(255, 'a');
    mac.launchdJob({.label = longest});
    fs::create_directories(mac.root() / "Library/LaunchDaemons");
    std::ofstream(mac.root() / "Library/LaunchDaemons/com.example.helper.plist") << "x";
    EXPECT_TRUE(LaunchdSystemDomain::knows(longest, mac.tools()));
    EXPECT_TRUE(LaunchdSystemDomain::hasBlessedJob("com.example.helper"));
    EXPECT_FALSE(LaunchdSystemDomain::hasBlessedJob("com.example.other"));
    EXPECT_FALSE(LaunchdSystemDomain::knows(longest + "a", mac.tools()));
    EXPECT_FALSE(LaunchdSystemDomain::hasBlessedJob("../../etc/passwd"));
    EXPECT_FALSE(LaunchdSystemDomain::knows("com.example.absent", mac.tools()));
    mac.remove(MacTool::launchctl);
    EXPECT_FALSE(LaunchdSystemDomain::knows(longest, mac.tools()));
    EXPECT_EQ(mac.calls(MacTool::launchctl).size(), 0u);
}

}  // namespace
}  // namespace quellmark
