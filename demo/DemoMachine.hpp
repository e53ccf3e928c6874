#pragma once
// A small Mac in a folder, with the updates of its applications served from this computer: the
// application bundles under "/Applications", a feed per application and the signed archive of
// each newer release on a loopback HTTPS server, the running macOS version, and stand-ins for the
// signing tools that vouch for every copy of those applications (and nothing else).
//
//   testing::TestHttpServer server(testing::TestCertificateAuthority::shared());
//   demo::DemoMachine mac(root, scratch, server);
//   mac.add({.name = "Editor", .identifier = "com.example.editor",
//            .installed = "1.0", .offered = "2.0"});
//
// The program pointed at `root` (QUELLMARK_ROOT) and trusting the server's authority finds the
// applications, reads their feeds and installs the archives through its ordinary path.
//
// Threads: build from one thread before the program reads the tree; the server answers on its own.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Ed25519Signer.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace quellmark::demo {

/// One application of the sample Mac.
struct DemoApp {
    std::string name;        // bundle name, "Editor" for "Editor.app"
    std::string identifier;  // CFBundleIdentifier
    std::string installed;   // the version on disk
    std::string offered;     // the version the feed offers; equal to `installed`: up to date
    /// The macOS the offered release asks for; above the running one, installing it is refused.
    std::string minimumSystem = "12.0";
    std::string notes = "Fixes and improvements.";
};

class DemoMachine {
  public:
    /// The macOS version the sample Mac runs.
    static constexpr const char* kSystemVersion = "14.5";
    /// The team every sample application is signed by.
    static constexpr const char* kTeam = "QMDEMO1234";

    /// Writes the running system into `root` and the signing tools' stand-ins; `scratch` holds the
    /// releases while they are packed (outside the tree, so no scan sees them).
    DemoMachine(std::filesystem::path root, std::filesystem::path scratch,
                testing::TestHttpServer& server);
    ~DemoMachine();
    DemoMachine(const DemoMachine&) = delete;
    DemoMachine& operator=(const DemoMachine&) = delete;

    /// Installs the application, serves its feed and, when it offers a newer version, the
    /// release's zip signed with the application's key. Returns the installed bundle.
    std::filesystem::path add(const DemoApp& app);

    const std::filesystem::path& root() const noexcept { return root_; }
    std::filesystem::path applications() const { return root_ / "Applications"; }
    /// The installed bundle of an application added earlier.
    std::filesystem::path bundle(const DemoApp& app) const;
    /// The address of an application's feed.
    std::string feedAddress(const DemoApp& app) const;
    testing::FakeMacTools& tools() noexcept { return *tools_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path scratch_;
    testing::TestHttpServer& server_;
    testing::Ed25519KeyPair keys_;
    std::unique_ptr<testing::FakeMacTools> tools_;
};

/// The sample applications the demonstration shows: a dozen, some with updates, one whose update
/// this Mac refuses (it asks for a newer macOS), the rest up to date.
std::vector<DemoApp> sampleApps();

/// The text of a feed offering one release.
std::string appcastText(const DemoApp& app, const std::string& downloadAddress, std::size_t length,
                        const std::string& signature);

}  // namespace quellmark::demo
