#include "demo/DemoMachine.hpp"

#include <fstream>
#include <iterator>

#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/XmlText.hpp"

namespace quellmark::demo {

namespace fs = std::filesystem;
using testing::xmlEscaped;

namespace {

testing::BundleBuilder demoBundle(const DemoApp& app, const std::string& version,
                                  const std::string& minimumSystem, const std::string& feed,
                                  const std::string& publicKey) {
    return testing::BundleBuilder(app.name).info({{"CFBundleIdentifier", app.identifier},
                                                  {"CFBundleName", app.name},
                                                  {"CFBundleExecutable", app.name},
                                                  {"CFBundlePackageType", "APPL"},
                                                  {"CFBundleShortVersionString", version},
                                                  {"CFBundleVersion", version},
                                                  {"LSMinimumSystemVersion", minimumSystem},
                                                  {"SUFeedURL", feed},
                                                  {"SUPublicEDKey", publicKey}});
}

std::string demoFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// A path segment made of the identifier's safe characters.
std::string slugOf(const std::string& identifier) {
    std::string slug;
    for (char c : identifier) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        slug += plain ? c : '-';
    }
    return slug;
}

}  // namespace

DemoMachine::DemoMachine(fs::path root, fs::path scratch, testing::TestHttpServer& server)
    : root_(std::move(root)),
      scratch_(std::move(scratch)),
      server_(server),
      keys_(testing::Ed25519KeyPair::make()) {
    fs::create_directories(applications());
    testing::writePlistFile(root_ / "System/Library/CoreServices/SystemVersion.plist",
                            testing::PlistValue::Dict{{"ProductName", "macOS"},
                                                      {"ProductVersion", kSystemVersion},
                                                      {"ProductBuildVersion", "23F79"}});
    tools_ = std::make_unique<testing::FakeMacTools>(root_);
    // Gatekeeper accepts each item it is asked about, by the name it was given.
    tools_->when(
        MacTool::spctl, "--assess --type execute*",
        {.script = "for item; do :; done\n"
                   "printf '%s: accepted\\nsource=Notarized Developer ID\\n' \"$item\" >&2\n"});
}

DemoMachine::~DemoMachine() = default;

fs::path DemoMachine::bundle(const DemoApp& app) const {
    return applications() / (app.name + ".app");
}

std::string DemoMachine::feedAddress(const DemoApp& app) const {
    return server_.url("/feeds/" + slugOf(app.identifier) + ".xml");
}

fs::path DemoMachine::add(const DemoApp& app) {
    const std::string feed = feedAddress(app);
    const fs::path installed =
        demoBundle(app, app.installed, "12.0", feed, keys_.publicKeyBase64()).build(applications());
    // Every copy of the application, wherever the program stages it, carries one signature.
    tools_->signedCode(root_ / ("*" + app.name + ".app"),
                       {.identifier = app.identifier, .team = kTeam});

    std::string download =
        server_.url("/downloads/" + slugOf(app.identifier) + "-" + app.installed + ".zip");
    std::string archiveBytes;
    if (app.offered != app.installed) {
        const fs::path release =
            demoBundle(app, app.offered, app.minimumSystem, feed, keys_.publicKeyBase64())
                .build(scratch_ / slugOf(app.identifier) / app.offered);
        const fs::path archive =
            testing::ArchiveBuilder()
                .tree(release, app.name + ".app")
                .write(scratch_ / (slugOf(app.identifier) + "-" + app.offered + ".zip"));
        archiveBytes = demoFileBytes(archive);
        download = server_.url("/downloads/" + slugOf(app.identifier) + "-" + app.offered + ".zip");
        const std::string path = download.substr(server_.baseUrl().size());
        server_.get(path).header("Content-Type", "application/zip").body(archiveBytes).ranges();
    } else {
        // The feed names the installed version; its archive is never fetched.
        archiveBytes = "unused";
    }
    const std::string feedPath = feed.substr(server_.baseUrl().size());
    server_.get(feedPath)
        .header("Content-Type", "application/xml")
        .body(appcastText(app, download, archiveBytes.size(), keys_.signatureBase64(archiveBytes)));
    return installed;
}

std::string appcastText(const DemoApp& app, const std::string& downloadAddress, std::size_t length,
                        const std::string& signature) {
    const std::string version = xmlEscaped(app.offered);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "  <channel>\n"
           "    <title>" +
           xmlEscaped(app.name) +
           "</title>\n"
           "    <item>\n"
           "      <title>Version " +
           version +
           "</title>\n"
           "      <pubDate>Tue, 14 May 2024 09:30:00 +0000</pubDate>\n"
           "      <sparkle:version>" +
           version +
           "</sparkle:version>\n"
           "      <sparkle:shortVersionString>" +
           version +
           "</sparkle:shortVersionString>\n"
           "      <description><![CDATA[<p>" +
           xmlEscaped(app.notes) +
           "</p>]]></description>\n"
           "      <enclosure url=\"" +
           xmlEscaped(downloadAddress) + "\" length=\"" + std::to_string(length) +
           "\" type=\"application/octet-stream\" sparkle:edSignature=\"" + signature +
           "\"/>\n"
           "    </item>\n"
           "  </channel>\n"
           "</rss>\n";
}

std::vector<DemoApp> sampleApps() {
    return {
        {.name = "Inkwell",
         .identifier = "org.quellmark-demo.inkwell",
         .installed = "3.2.1",
         .offered = "3.3.0",
         .notes = "A faster outline view and a new dark theme."},
        {.name = "Night Owl",
         .identifier = "org.quellmark-demo.nightowl",
         .installed = "1.8",
         .offered = "1.9.2",
         .notes = "Schedules follow the sunset again."},
        {.name = "Tessellate",
         .identifier = "org.quellmark-demo.tessellate",
         .installed = "5.0.4",
         .offered = "5.1",
         .notes = "Snap windows to thirds."},
        {.name = "Ledgerly",
         .identifier = "org.quellmark-demo.ledgerly",
         .installed = "2.4",
         .offered = "2.4.3",
         .notes = "Imports bank files with semicolons."},
        {.name = "Harbor",
         .identifier = "org.quellmark-demo.harbor",
         .installed = "7.1",
         .offered = "8.0",
         .minimumSystem = "15.0",
         .notes = "Rebuilt for the newest macOS."},
        {.name = "Clipstack",
         .identifier = "org.quellmark-demo.clipstack",
         .installed = "4.6",
         .offered = "4.6"},
        {.name = "Metronome",
         .identifier = "org.quellmark-demo.metronome",
         .installed = "2.0.1",
         .offered = "2.0.1"},
        {.name = "Pixel Ruler",
         .identifier = "org.quellmark-demo.pixelruler",
         .installed = "1.12",
         .offered = "1.12"},
        {.name = "Quill",
         .identifier = "org.quellmark-demo.quill",
         .installed = "6.3",
         .offered = "6.3"},
        {.name = "Sundial",
         .identifier = "org.quellmark-demo.sundial",
         .installed = "0.9.7",
         .offered = "0.9.7"},
        {.name = "Tidepool",
         .identifier = "org.quellmark-demo.tidepool",
         .installed = "12.4",
         .offered = "12.4"},
        {.name = "Waypoint",
         .identifier = "org.quellmark-demo.waypoint",
         .installed = "3.0",
         .offered = "3.0"},
    };
}

}  // namespace quellmark::demo
