#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"

#include <map>
#include <utility>
#include <vector>

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/models/AdobeElements.hpp"
#include "QuellmarkCore/models/VendorHosts.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

constexpr std::uintmax_t kMaxToolboxStateBytes = 16u * 1024u * 1024u;
constexpr std::string_view kDeviceManagement = "your organisation's device management";

struct Page {
    std::string_view vendor;
    std::string_view path;
};

ManagedUpdater make(std::string_view name, std::optional<std::string_view> bundleID,
                    std::optional<Page> page) {
    ManagedUpdater updater;
    updater.name = std::string(name);
    if (bundleID) {
        updater.bundleID = std::string(*bundleID);
    }
    if (page) {
        updater.url = vendor_hosts::page(page->vendor, page->path);
    }
    return updater;
}

struct Named {
    ManagedUpdater on1PhotoRAW =
        make("ON1 Photo RAW", std::nullopt, Page{"on1", "/products/photo-raw/"});
    ManagedUpdater acrobat =
        make("Acrobat", "com.adobe.Acrobat.Pro",
             Page{"adobe-acrobat-docs", "/devnet-docs/acrobatetk/tools/ReleaseNotesDC/index.html"});
    ManagedUpdater apple =
        make("Apple", std::nullopt, Page{"apple-developer", "/download/applications/"});
    ManagedUpdater updatesWithMacOS = make("macOS", std::nullopt, std::nullopt);
    ManagedUpdater creativeCloud = make("Creative Cloud", "com.adobe.acc.AdobeCreativeCloud",
                                        Page{"adobe", "/apps/download/creative-cloud"});
    ManagedUpdater jetBrainsToolbox =
        make("JetBrains Toolbox", "com.jetbrains.toolbox", Page{"jetbrains", "/toolbox-app/"});
};

const Named& named() {
    static const Named instance;
    return instance;
}

struct Tables {
    std::map<std::string, ManagedUpdater, std::less<>> exactUpdaters;
    std::vector<std::string_view> standalone;
    std::vector<std::pair<std::string_view, ManagedUpdater>> table;
    std::set<std::string, std::less<>> selfGuardedManagerBundleIDs;
    std::vector<std::pair<std::string_view, ManagedUpdater>> releaseUpdaters;
    std::map<std::string, ManagedUpdater, std::less<>> exactVendorRoutes;
    std::set<std::string, std::less<>> answeredApps;
    std::vector<std::string_view> answeredFamilies;
};

Tables buildTables() {
    const Named& n = named();
    Tables t;

    // The location of Microsoft AutoUpdate, as it lies on a Mac.
    ManagedUpdater autoUpdate = make(
        "Microsoft AutoUpdate", "com.microsoft.autoupdate2",
        Page{"microsoft-support", "/en-us/teams/notifications-settings/update-microsoft-teams"});
    autoUpdate.appPath =
        Url::fileUrl("/Library/Application Support/Microsoft/MAU2.0/Microsoft AutoUpdate.app");
    // The system settings pane address has no host, which a Url cannot hold (and the one gate
    // for outside addresses would not open it), so this updater has no page here.
    ManagedUpdater softwareUpdate;
    softwareUpdate.name = "Software Update";
    softwareUpdate.url =
        Url::parse("x-apple.systempreferences:com.apple.Software-Update-Settings.extension");

    t.exactUpdaters = {
        {"com.microsoft.teams2", autoUpdate},
        {"com.adobe.distiller", n.acrobat},
        {"com.adobe.acrobat.pro", n.acrobat},
        {"com.apple.safaritechnologypreview", softwareUpdate},
        {"com.apple.dt.xcode", n.apple},
        {"com.apple.appleseed.feedbackassistant", n.updatesWithMacOS},
        {"com.apple.testflight", ManagedUpdaterCatalog::testFlight()},
        {"com.ononesoftware.on1appmgr.installer",
         make("ON1 Application Manager", "com.ononesoftware.ON1AppMgr", std::nullopt)},
        {"com.nousresearch.hermes.setup",
         make("Hermes", "com.nousresearch.hermes.setup", Page{"nous-research", "/desktop"})},
    };

    t.standalone = {"com.adobe.acrobat.",     "com.adobe.reader",
                    "com.adobe.dngconverter", "com.adobe.adobedigitaleditions",
                    "com.logi.ghub",          "net.maxon.cinebench",
                    "com.logitech.logitune"};

    const ManagedUpdater korg = make("KORG Software Pass", "jp.co.korg.klchub",
                                     Page{"korg", "/us/products/software/korg_software_pass/"});
    const ManagedUpdater waves =
        make("Waves Central", "com.WavesAudio.WavesCentral", Page{"waves", "/downloads/central"});
    const ManagedUpdater logiOptions =
        make("Logi Options+", "com.logi.optionsplus",
             Page{"logitech", "/en-us/software/logi-options-plus.html"});
    const ManagedUpdater scanSnap = make("ScanSnap Home", "com.fujitsu.pfu.ScanSnapHome",
                                         Page{"scansnap", "/global/scanners/scansnap/dl/"});
    const ManagedUpdater deviceManagement = make(kDeviceManagement, std::nullopt, std::nullopt);

    t.table = {
        {"com.adobe.", n.creativeCloud},
        {"gocart.", n.creativeCloud},
        {"com.blackmagic-design.",
         make("Blackmagic Design", std::nullopt, Page{"blackmagic-design", "/support"})},
        {"com.native-instruments.",
         make("Native Access", "com.native-instruments.NativeAccess",
              Page{"native-instruments", "/en/specials/native-access/"})},
        {"com.korg.", korg},
        {"jp.co.korg.", korg},
        {"com.ikmultimedia.", make("IK Product Manager", "com.ikmultimedia.ProductManager",
                                   Page{"ik-multimedia", "/products/productmanager/"})},
        {"com.wavesaudio.", waves},
        {"com.arturia.", make("Arturia Software Center", "com.arturia.ArturiaSoftwareCenter",
                              Page{"arturia", "/support/downloads"})},
        {"com.plugin-alliance.", make("Plugin Alliance Installation Manager", std::nullopt,
                                      Page{"plugin-alliance", "/en/installation-manager.html"})},
        {"net.uvi.", make("UVI Portal", "net.uvi.UVIPortal", Page{"uvi", "/uvi-portal"})},
        {"com.soniccharge.", make("Sonic Charge", std::nullopt, Page{"sonic-charge", "/support"})},
        {"com.izotope.", make("iZotope Product Portal", "com.izotope.ProductPortal",
                              Page{"izotope", "/en/products/product-portal.html"})},
        {"com.celemony.",
         make("Celemony", std::nullopt, Page{"celemony", "/en/service1/downloads"})},
        {"com.spectrasonics.",
         make("Spectrasonics", std::nullopt, Page{"spectrasonics", "/updates/"})},
        {"com.serato.", make("Serato", std::nullopt, Page{"serato", "/downloads"})},
        {"com.image-line.",
         make("Image-Line", std::nullopt, Page{"image-line", "/fl-studio-download/"})},
        {"com.ableton.", make("Ableton", std::nullopt, Page{"ableton", "/en/live/"})},
        {"se.propellerheads.",
         make("Reason Studios", std::nullopt, Page{"reason-studios", "/downloads"})},
        {"com.heavyocity.", make("Heavyocity Portal", "com.heavyocity.portal", std::nullopt)},
        {"com.applied-acoustics.", make("AAS Player", "com.applied-acoustics.AAS Player",
                                        Page{"applied-acoustics", "/support/"})},
        {"com.meldaproduction.",
         make("MeldaProduction", std::nullopt, Page{"meldaproduction", "/downloads"})},
        {"com.epson.", make("Epson Software Updater", "com.epson.EpsonSoftwareUpdater",
                            Page{"epson", "/support"})},
        {"jp.co.canon.", make("Canon", std::nullopt, Page{"canon", "/support"})},
        {"com.fujitsu.pfu.", scanSnap},
        {"jp.ne.rio.", make("Brother", std::nullopt, Page{"brother", "/"})},
        {"com.samsung.",
         make("Samsung", std::nullopt, Page{"samsung", "/consumer-storage/support/tools/"})},
        {"com.wacom.", make("Wacom Center", "com.wacom.WacomCenter",
                            Page{"wacom", "/en-us/support/product-support/drivers"})},
        {"com.logitech.", logiOptions},
        {"com.razer.", make("Razer Synapse", "com.razer.synapse", Page{"razer", "/synapse-4"})},
        {"com.bitdefender.", make("Bitdefender", "com.bitdefender.antivirusformac", std::nullopt)},
        {"com.avira.", make("Avira", "com.avira.security", std::nullopt)},
        {"com.intego.", make("Intego NetUpdate", "com.intego.NetUpdate", std::nullopt)},
        {"com.macpaw.moonlock", make("Moonlock", "com.macpaw.moonlock", std::nullopt)},
        {"com.crowdstrike.", deviceManagement},
        {"com.cisco.", deviceManagement},
        {"com.jamf.", deviceManagement},
        {"com.autodesk.", make("Autodesk Access", "com.autodesk.AdskAccess",
                               Page{"autodesk", "/support/download-install/autodesk-access"})},
        {"com.mathworks.", make("MathWorks", std::nullopt, Page{"mathworks", "/downloads/"})},
        {"com.ibm.", make("IBM", std::nullopt, Page{"ibm", "/support/pages/"})},
        // Named after the publishing project's web domain, the same host as its page.
        {"org.python.", make(vendor_hosts::host("python").value_or("python"), std::nullopt,
                             Page{"python", "/downloads/macos/"})},
        {"com.anthropic.claude-code",
         make("Claude Code", std::nullopt, Page{"anthropic-docs", "/en/docs/claude-code"})},
        {"com.topazlabs.", make("Topaz Labs", std::nullopt, Page{"topaz-labs", "/downloads"})},
        {"com.dxo.", make("DxO", std::nullopt, Page{"dxo", "/download/"})},
        {"com.captureone.", make("Capture One", std::nullopt, Page{"capture-one", "/en/download"})},
        {"com.corel.", make("Corel", std::nullopt, Page{"corel", "/en/support/"})},
        {"com.roxio.", make("Roxio", std::nullopt, Page{"roxio", "/en/support/"})},
        {"com.logi.", logiOptions},
        {"com.waves.", waves},
        {"com.antarestech.", make("Antares Central", "com.antarestech.antares-central",
                                  Page{"antares", "/support/antares-central"})},
        {"com.motionvfx.", make("motionVFX mInstaller", "com.motionVFX.mInstaller",
                                Page{"motionvfx", "/minstaller"})},
        {"com.uaudio.",
         make("UA Connect", "com.uaudio.ua-connect", Page{"universal-audio", "/ua-connect.html"})},
        {"net.maxon.", make("Maxon App", "net.maxon.app-manager", Page{"maxon", "/en/try"})},
        {"com.abbyy.finereaderforscansnap", scanSnap},
        {"com.cricut.", make("Cricut Design Space", "com.cricut.designspace", Page{"cricut", "/"})},
    };

    t.selfGuardedManagerBundleIDs = {"com.logi.optionsplus",
                                     "com.izotope.productportal",
                                     "com.native-instruments.nativeaccess",
                                     "com.arturia.arturiasoftwarecenter",
                                     "com.wacom.wacomcenter",
                                     "com.epson.epsonsoftwareupdater",
                                     "com.ikmultimedia.productmanager",
                                     "net.uvi.uviportal",
                                     "com.autodesk.adskaccess",
                                     "com.fujitsu.pfu.scansnaphome",
                                     "com.heavyocity.portal",
                                     "com.uaudio.ua-connect",
                                     "net.maxon.app-manager",
                                     "com.antarestech.antares-central",
                                     "com.motionvfx.minstaller",
                                     "com.cricut.designspace"};

    t.releaseUpdaters = {
        {"com.bresink.", make("Bresink Software Updater", "com.bresink.system.softwareupdater",
                              Page{"bresink", "/osx/BresinkSoftwareUpdater.html"})},
    };

    t.exactVendorRoutes = {
        {"com.micromat.drive-scope", make("Drive Scope", "com.micromat.Drive-Scope",
                                          Page{"micromat", "/products/drive-scope-2/"})},
        {"com.micromat.machineprofile", make("MachineProfile", "com.micromat.machineprofile",
                                             Page{"micromat", "/products/machineprofile/"})},
        {"com.mackiev.familytreemaker2024",
         make("Family Tree Maker Update Center", std::nullopt,
              Page{"mackiev", "/125308-Free-Update-2502-for-FTM-2024"})},
        {"com.widebluesound.audiopluginuninstaller",
         make("Wide Blue Sound downloads", std::nullopt,
              Page{"wide-blue-sound", "/audio-plugin-uninstaller/"})},
        {"org.jdownloader.launcher",
         make("JDownloader", "org.jdownloader.launcher", Page{"jdownloader", "/"})},
        {"com.intuit.turbotax.2025",
         make("TurboTax 2025", "com.intuit.turbotax.2025",
              Page{"intuit",
                   "/turbotax-support/en-us/help-article/update-products/"
                   "turbotax-mac-keep-saying-updates-check-updates/L5O84Lndt_US_en_US"})},
        {"com.fortinet.forticlient",
         make("Fortinet", std::nullopt, Page{"fortinet", "/support/product-downloads"})},
    };

    t.answeredApps = {"com.adobe.acrobat.pro"};
    t.answeredFamilies = {"com.topazlabs."};
    return t;
}

const Tables& tables() {
    static const Tables instance = buildTables();
    return instance;
}

bool startsWithAny(std::string_view low, const std::vector<std::string_view>& prefixes) {
    for (std::string_view prefix : prefixes) {
        if (low.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool isAnswered(std::string_view bundleID) {
    const std::string low = unicode::lowercased(bundleID);
    if (low.ends_with("-setapp")) {
        return false;
    }
    if (!ManagedUpdaterCatalog::updater(bundleID)) {
        return false;
    }
    const Tables& t = tables();
    if (t.answeredApps.contains(low)) {
        return true;
    }
    if (t.exactUpdaters.contains(low)) {
        return false;
    }
    return startsWithAny(low, t.answeredFamilies);
}

}  // namespace

const ManagedUpdater& ManagedUpdaterCatalog::setapp() {
    static const ManagedUpdater instance =
        make("Setapp", "com.setapp.DesktopClient", Page{"setapp", "/"});
    return instance;
}

const ManagedUpdater& ManagedUpdaterCatalog::testFlight() {
    static const ManagedUpdater instance = make(
        "TestFlight", "com.apple.TestFlight", Page{"app-store-web", "/app/testflight/id899247664"});
    return instance;
}

std::optional<ManagedUpdater> ManagedUpdaterCatalog::updater(std::string_view bundleID) {
    const std::string low = unicode::lowercased(bundleID);
    if (low.ends_with("-setapp")) {
        return setapp();
    }
    const Tables& t = tables();
    if (auto it = t.exactUpdaters.find(low); it != t.exactUpdaters.end()) {
        return it->second;
    }
    if (low.starts_with("com.ononesoftware.") && low.ends_with(".lrstub")) {
        return named().on1PhotoRAW;
    }
    if (startsWithAny(low, t.standalone)) {
        return std::nullopt;
    }
    // Elements applications are answered by their own reader, not by the Creative Cloud row.
    if (AdobeElements::updater(bundleID)) {
        return std::nullopt;
    }
    const ManagedUpdater* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [prefix, updater] : t.table) {
        if (low.starts_with(prefix) && (best == nullptr || prefix.size() > bestLength)) {
            best = &updater;
            bestLength = prefix.size();
        }
    }
    if (best == nullptr || t.selfGuardedManagerBundleIDs.contains(low)) {
        return std::nullopt;
    }
    return *best;
}

std::optional<ManagedUpdater> ManagedUpdaterCatalog::updater(
    std::string_view bundleID, const std::filesystem::path& appPath,
    const ToolboxStateProvider& toolboxStateFileData) {
    if (unicode::lowercased(bundleID) == "com.jetbrains.toolbox") {
        return updater(bundleID);
    }
    for (const auto& component : appPath) {
        if (component == "JetBrains Toolbox") {
            return named().jetBrainsToolbox;
        }
    }
    const auto locations =
        toolboxInstallLocations(toolboxStateFileData ? toolboxStateFileData() : std::nullopt);
    if (!locations.empty()) {
        std::string own = appPath.lexically_normal().string();
        while (own.size() > 1 && own.ends_with('/')) {
            own.pop_back();
        }
        for (const std::string& location : locations) {
            if (location == own || paths::rooted(location).string() == own) {
                return named().jetBrainsToolbox;
            }
        }
    }
    return updater(bundleID);
}

std::filesystem::path ManagedUpdaterCatalog::toolboxStateFile() {
    return paths::userLibrary() / "Application Support/JetBrains/Toolbox/state.json";
}

std::optional<std::string> ManagedUpdaterCatalog::defaultToolboxStateFileData() {
    return readFileIfSmall(toolboxStateFile(), kMaxToolboxStateBytes);
}

std::set<std::string> ManagedUpdaterCatalog::toolboxInstallLocations(
    const std::optional<std::string>& data) {
    std::set<std::string> locations;
    if (!data) {
        return locations;
    }
    const auto document = json::parse(*data);
    if (!document) {
        return locations;
    }
    // Depth-first with an explicit stack: a deeply nested file cannot exhaust the call stack.
    std::vector<const json::Json*> pending{&*document};
    while (!pending.empty()) {
        const json::Json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            const auto& text = value->get_ref<const std::string&>();
            if (text.starts_with('/')) {
                locations.insert(text);
            }
        } else if (value->is_object() || value->is_array()) {
            for (auto it = value->rbegin(); it != value->rend(); ++it) {
                pending.push_back(&*it);
            }
        }
    }
    return locations;
}

std::optional<ManagedUpdater> ManagedUpdaterCatalog::releaseUpdater(std::string_view bundleID) {
    const std::string low = unicode::lowercased(bundleID);
    for (const auto& [prefix, updater] : tables().releaseUpdaters) {
        if (low.starts_with(prefix)) {
            return updater;
        }
    }
    return std::nullopt;
}

std::optional<ManagedUpdater> ManagedUpdaterCatalog::fallbackUpdater(std::string_view bundleID) {
    const std::string low = unicode::lowercased(bundleID);
    const Tables& t = tables();
    if (auto it = t.exactVendorRoutes.find(low); it != t.exactVendorRoutes.end()) {
        return it->second;
    }
    return AdobeElements::updater(bundleID);
}

bool ManagedUpdaterCatalog::updaterIsTheApp(std::string_view bundleID) {
    return isAnswered(bundleID);
}

std::optional<UpdateChannel> ManagedUpdaterCatalog::newestVersionSource(std::string_view bundleID) {
    if (isAnswered(bundleID)) {
        return UpdateChannel::homebrew;
    }
    return std::nullopt;
}

}  // namespace quellmark
