#pragma once
// A throwaway machine for the root shell scripts: a folder that holds every system place those
// scripts touch and, at their macOS paths, the tools they run, so that a script written against
// the platform root (`paths::setRootForTesting(sandbox.root())`, `paths::rooted`) runs here as
// root and changes nothing outside the folder.
//
//   TempDir dir;
//   RootSandbox sandbox(dir / "mac");
//   sandbox.mac().signedCode(app, {.identifier = "com.example.Editor"});
//   auto run = sandbox.run(scriptText);                 // /bin/sh, inside the sandbox
//   EXPECT_EQ(run.status, 0);
//   EXPECT_THAT(sandbox.logLines(), Contains("quellmark: custom icon kept on com.example.Editor"));
//
// The places: private/var/tmp and private/tmp (mode 1777), private/var/db, private/var/log,
// Library/Application Support, Library/LaunchDaemons, Library/PrivilegedHelperTools and
// Applications, with var and tmp linked to private/ as on a Mac.
//
// The tools (see tests/support/README.md for what each shim takes):
//   shims over tests/support/fakes/SandboxTool.cpp: /usr/bin/stat (BSD "-f" formats, "%f" the
//     file flags), /usr/bin/xattr (macOS names under Linux's "user."), /usr/bin/chflags
//     (hidden, nohidden), /usr/bin/plutil, /usr/libexec/PlistBuddy (over libplist);
//   shims from tests/support/fakes: /usr/bin/base64 (-D), /usr/sbin/chown ("wheel" is group 0),
//     /usr/sbin/mtree (Debian's mtree-netbsd; -n drops the comments), /usr/bin/logger (appends
//     "<tag>: <message>" to private/var/log/system.log), /usr/bin/ditto (one source and one
//     destination, attributes kept);
//   fakes: codesign, spctl, pkgutil, installer, launchctl, lsregister, softwareupdate
//     (`mac()`, a FakeMacTools at the same root) and /usr/bin/hdiutil (`hdiutil()`: "detach …"
//     succeeds, any other call exits 97);
//   Debian's own tools linked at their macOS places where they behave alike (/bin/ps, whose
//     "-o lstart=" prints the same date form, /bin/dd, /usr/bin/xxd, /bin/rm, /usr/bin/find, …).
// The file flags live in the attribute `fileFlagsAttribute` as decimal text; `hiddenFlag` is the
// bit that "chflags hidden" sets.
//
// Threads: configure from the test thread. Scripts may run from any number of processes.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/FakeMacTools.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark::testing {

/// How one script run ended.
struct SandboxRun {
    int status = -1;  // the exit status; 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

class RootSandbox {
  public:
    static constexpr std::string_view fileFlagsAttribute = "user.quellmark.st_flags";
    static constexpr std::uint32_t hiddenFlag = 0x8000;

    /// Lays out the places and the tools in `root` (created when absent).
    explicit RootSandbox(const std::filesystem::path& root);
    RootSandbox(const RootSandbox&) = delete;
    RootSandbox& operator=(const RootSandbox&) = delete;
    ~RootSandbox();

    /// The sandbox's folder, with no symbolic link on the way to it.
    const std::filesystem::path& root() const noexcept { return root_; }
    /// `macPath` inside the sandbox: "/private/var/tmp" is "<root>/private/var/tmp".
    std::filesystem::path rooted(std::string_view macPath) const;
    /// A PATH naming only the sandbox's tool folders.
    std::string searchPath() const;

    FakeMacTools& mac() noexcept { return *mac_; }
    FakeTool& hdiutil() noexcept { return *hdiutil_; }

    /// The lines written through the sandbox's logger, oldest first.
    std::vector<std::string> logLines() const;

    /// Runs `/bin/sh <file holding script>` with `arguments`, in the sandbox's folder, with
    /// standard input on /dev/null and an environment of PATH (`searchPath`), HOME (the
    /// sandbox's private/var/root), TMPDIR (its private/tmp), LC_ALL=C and the sanitizer
    /// settings of this process. Blocks until the shell has ended.
    SandboxRun run(std::string_view script, const std::vector<std::string>& arguments = {}) const;

  private:
    std::filesystem::path root_;
    TempDir scratch_;  // script files and captured output, outside the sandbox
    std::unique_ptr<FakeMacTools> mac_;
    std::unique_ptr<FakeTool> hdiutil_;
};

/// pkexec at /usr/bin/pkexec inside a sandbox. Called as `pkexec /bin/sh <script file>` (any
/// other call is refused with 127), it answers as the person did:
///   grant():   runs `/bin/sh <script file>` in the sandbox's folder with a clean environment
///              (PATH = the sandbox's tools, USER=root, HOME, TMPDIR, PKEXEC_UID) and exits
///              with its status (the default);
///   dismiss(): "Request dismissed", status 126, nothing run;
///   refuse():  "Not authorized", status 127, nothing run.
class FakePkexec {
  public:
    explicit FakePkexec(const RootSandbox& sandbox);

    FakePkexec& grant();
    FakePkexec& dismiss();
    FakePkexec& refuse();

    const std::filesystem::path& path() const noexcept { return tool_.path(); }
    /// The arguments of every call so far.
    std::vector<std::vector<std::string>> calls() const { return tool_.calls(); }

  private:
    const RootSandbox& sandbox_;
    FakeTool tool_;
};

}  // namespace quellmark::testing
