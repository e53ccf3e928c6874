#include "QuellmarkCore/models/VendorHosts.hpp"

#include <string>
#include <utility>

namespace quellmark::vendor_hosts {
namespace {

// Vendor name -> web host. Placeholders until the real hosts are set for a release, apart from
// the public hosts of services whose addresses are known.
constexpr std::pair<std::string_view, std::string_view> kHosts[] = {
    {"ableton", "ableton.vendor-host.invalid"},
    {"adobe", "adobe.vendor-host.invalid"},
    {"adobe-acrobat-docs", "adobe-acrobat-docs.vendor-host.invalid"},
    {"adobe-help", "adobe-help.vendor-host.invalid"},
    {"antares", "antares.vendor-host.invalid"},
    {"anthropic-docs", "anthropic-docs.vendor-host.invalid"},
    // The App Store's public web host (product pages), not a vendor's own site.
    {"app-store-web", "apps.apple.com"},
    {"apple-developer", "apple-developer.vendor-host.invalid"},
    {"applied-acoustics", "applied-acoustics.vendor-host.invalid"},
    {"arturia", "arturia.vendor-host.invalid"},
    {"autodesk", "autodesk.vendor-host.invalid"},
    {"blackmagic-design", "blackmagic-design.vendor-host.invalid"},
    {"bresink", "bresink.vendor-host.invalid"},
    {"brother", "brother.vendor-host.invalid"},
    {"canon", "canon.vendor-host.invalid"},
    {"capture-one", "capture-one.vendor-host.invalid"},
    {"celemony", "celemony.vendor-host.invalid"},
    {"controld", "controld.vendor-host.invalid"},
    {"corel", "corel.vendor-host.invalid"},
    {"cricut", "cricut.vendor-host.invalid"},
    {"dxo", "dxo.vendor-host.invalid"},
    {"epson", "epson.vendor-host.invalid"},
    {"focus", "focus.vendor-host.invalid"},
    {"fortinet", "fortinet.vendor-host.invalid"},
    {"golden-hill-software", "golden-hill-software.vendor-host.invalid"},
    {"houdah", "houdah.vendor-host.invalid"},
    {"ibm", "ibm.vendor-host.invalid"},
    {"ik-multimedia", "ik-multimedia.vendor-host.invalid"},
    {"image-line", "image-line.vendor-host.invalid"},
    {"intuit", "intuit.vendor-host.invalid"},
    {"izotope", "izotope.vendor-host.invalid"},
    {"jdownloader", "jdownloader.vendor-host.invalid"},
    {"jetbrains", "jetbrains.vendor-host.invalid"},
    {"korg", "korg.vendor-host.invalid"},
    {"logitech", "logitech.vendor-host.invalid"},
    {"mackiev", "mackiev.vendor-host.invalid"},
    {"mathworks", "mathworks.vendor-host.invalid"},
    {"maxon", "maxon.vendor-host.invalid"},
    {"meldaproduction", "meldaproduction.vendor-host.invalid"},
    {"micromat", "micromat.vendor-host.invalid"},
    {"microsoft-support", "microsoft-support.vendor-host.invalid"},
    {"motionvfx", "motionvfx.vendor-host.invalid"},
    {"native-instruments", "native-instruments.vendor-host.invalid"},
    {"nous-research", "nous-research.vendor-host.invalid"},
    {"on1", "on1.vendor-host.invalid"},
    {"plugin-alliance", "plugin-alliance.vendor-host.invalid"},
    // Also the name shown for the "org.python." row, which is this project's web domain.
    {"python", "python.vendor-host.invalid"},
    {"razer", "razer.vendor-host.invalid"},
    {"reason-studios", "reason-studios.vendor-host.invalid"},
    {"roxio", "roxio.vendor-host.invalid"},
    {"samsung", "samsung.vendor-host.invalid"},
    {"scansnap", "scansnap.vendor-host.invalid"},
    {"serato", "serato.vendor-host.invalid"},
    {"setapp", "setapp.vendor-host.invalid"},
    {"sonic-charge", "sonic-charge.vendor-host.invalid"},
    {"spectrasonics", "spectrasonics.vendor-host.invalid"},
    {"stacher", "stacher.vendor-host.invalid"},
    {"topaz-labs", "topaz-labs.vendor-host.invalid"},
    {"universal-audio", "universal-audio.vendor-host.invalid"},
    {"usenapp", "usenapp.vendor-host.invalid"},
    {"uvi", "uvi.vendor-host.invalid"},
    {"wacom", "wacom.vendor-host.invalid"},
    {"waves", "waves.vendor-host.invalid"},
    {"wide-blue-sound", "wide-blue-sound.vendor-host.invalid"},
    // The update server that keeps a test feed beside each of its cgi appcasts.
    {"zorirar-updates", "zorirar-updates.vendor-host.invalid"},
};

}  // namespace

std::optional<std::string_view> host(std::string_view vendor) {
    for (const auto& [name, value] : kHosts) {
        if (name == vendor) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<Url> page(std::string_view vendor, std::string_view path) {
    const auto found = host(vendor);
    if (!found) {
        return std::nullopt;
    }
    return Url::parse("https://" + std::string(*found) + std::string(path));
}

}  // namespace quellmark::vendor_hosts
