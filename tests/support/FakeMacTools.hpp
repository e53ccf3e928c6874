#pragma once
// Fakes of the macOS tools, stood up with one call at their macOS places inside a test root.
//
//   TempDir dir;
//   FakeMacTools mac(dir.path());               // codesign, spctl, pkgutil, installer,
//                                               // launchctl, lsregister, softwareupdate
//   mac.signedCode(app, {.identifier = "com.example.Editor", .team = "ABCDE12345"})
//      .gatekeeperRejects(app, AssessmentType::execute);
//   ToolCodeSignatureVerifier verifier(mac.tools());
//
// Each fake is a `FakeTool` at `<root>/<macOS path>` (so `paths::setRootForTesting(root)` with
// `MacTools::live()` finds them too); `tools()` is a table that points every tool of
// `allMacTools()` into the root, so tools without a fake (sqlite3, mas, msupdate, osascript)
// are absent unless the test writes one there.
//
// Answers follow the tools' output formats and are chosen by the call's arguments. The newest
// rule for a call wins, so a test can override any canned answer with `when`. With no rule:
//   codesign, spctl --assess, pkgutil --check-signature: exit 97 (the fake has no opinion);
//   spctl --status: assessments and developer id enabled;
//   pkgutil --pkgs / --pkg-info-plist / --files: the receipts given, else "No receipt ...";
//   pkgutil --expand <pkg> <folder>: expands the flat package with bsdtar (the folder must not
//     exist yet);
//   installer -pkg <pkg> -target <target>: reports a successful install (the call is logged);
//   launchctl list / list <label> / print <domain>/<label> / remove <label>: the jobs given;
//   lsregister: silent success; softwareupdate --list: the updates given, else none.
//
// Threads: configure from the test thread, before the code under test runs the tools.

#include "QuellmarkCore/platform/GatekeeperAssessor.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "tests/support/FakeTool.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellmark::testing {

/// What the fake codesign says a signature holds.
struct FakeSignature {
    std::string identifier = "com.example.App";
    std::optional<std::string> team = "ABCDE12345";  // nothing: "TeamIdentifier=not set"
    std::string cdHash = "3f2c8a41d0b7e6c59a1f4e2d8b0c7a6e5d4c3b2a";
};

/// An installer-package receipt as pkgutil reports it.
struct FakeReceipt {
    std::string identifier{};
    std::string version = "1.0";
    std::string volume = "/";
    std::string installLocation = "/";
    std::vector<std::string>
        directories{};                 // listed by "--files" and by "--files <id> --only-dirs"
    std::vector<std::string> files{};  // listed by "--files" only
};

/// A launchd job as launchctl reports it.
struct FakeLaunchdJob {
    std::string label{};
    std::optional<int> pid{};  // nothing: not running ("-" in the list)
    int lastExitStatus = 0;
    std::string program{};
    std::string domain = "system";  // "print <domain>/<label>"
};

/// One entry of "softwareupdate --list".
struct FakeSystemUpdate {
    std::string label{};
    std::string title{};
    std::string version{};
    std::int64_t sizeKiB = 0;
    bool recommended = true;
    std::string action{};  // "restart", "shut down", or empty
};

class FakeMacTools {
  public:
    explicit FakeMacTools(std::filesystem::path root);
    FakeMacTools(const FakeMacTools&) = delete;
    FakeMacTools& operator=(const FakeMacTools&) = delete;
    ~FakeMacTools();

    const std::filesystem::path& root() const noexcept { return root_; }
    /// A table pointing every tool at its place inside the root.
    MacTools tools() const;
    /// Where `tool` lives inside the root (whether or not there is a fake).
    std::filesystem::path placeOf(MacTool tool) const;
    /// The arguments of every call of the fake so far (empty for a tool without a fake).
    std::vector<std::vector<std::string>> calls(MacTool tool) const;
    /// Takes the fake away: the tool is absent afterwards.
    FakeMacTools& remove(MacTool tool);

    /// Calls whose arguments (joined by spaces) match `glob` get `answer`; newer rules win.
    FakeMacTools& when(MacTool tool, std::string glob, FakeTool::Behaviour answer);

    // codesign
    /// Verifies (any "--verify" options, requirements included) and describes ("-d…") `code`.
    FakeMacTools& signedCode(const std::filesystem::path& code, FakeSignature signature = {});
    /// "<path>: code object is not signed at all", status 1, for verify and describe.
    FakeMacTools& unsignedCode(const std::filesystem::path& code);
    /// Verify fails with "<path>: a sealed resource is missing or invalid"; describe works.
    FakeMacTools& brokenSeal(const std::filesystem::path& code, FakeSignature signature = {});

    // spctl
    FakeMacTools& gatekeeperAccepts(const std::filesystem::path& item, AssessmentType type,
                                    std::string source = "Notarized Developer ID",
                                    std::optional<std::string> origin = std::nullopt);
    FakeMacTools& gatekeeperRejects(const std::filesystem::path& item, AssessmentType type,
                                    std::string source = "Unnotarized Developer ID");
    FakeMacTools& gatekeeperSetting(bool assessmentsEnabled, bool developerIDEnabled);

    // pkgutil
    /// "--check-signature": signed by "Developer ID Installer: <holder> (<team>)".
    FakeMacTools& signedPackage(const std::filesystem::path& package, std::string holder,
                                std::string team);
    /// "--check-signature": "Status: no signature", status 1.
    FakeMacTools& unsignedPackage(const std::filesystem::path& package);
    FakeMacTools& receipt(FakeReceipt receipt);

    // launchctl
    FakeMacTools& launchdJob(FakeLaunchdJob job);

    // softwareupdate
    FakeMacTools& systemUpdates(std::vector<FakeSystemUpdate> updates);

  private:
    struct Rule {
        std::optional<std::vector<std::string>> exact;  // else `glob`
        std::string glob;
        FakeTool::Behaviour answer;
    };
    void add(MacTool tool, Rule rule);
    void render(MacTool tool);
    std::vector<Rule> generatedRules(MacTool tool) const;

    std::filesystem::path root_;
    std::map<MacTool, std::unique_ptr<FakeTool>> fakes_;
    std::map<MacTool, std::vector<Rule>> rules_;  // oldest first
    std::vector<FakeReceipt> receipts_;
    std::vector<FakeLaunchdJob> jobs_;
    std::vector<FakeSystemUpdate> updates_;
    std::optional<std::pair<bool, bool>> setting_;
};

}  // namespace quellmark::testing
