#include "tests/support/FlatPackageBuilder.hpp"

#include "tests/support/XmlText.hpp"

#include <zlib.h>

#include <stdexcept>

namespace quellmark::testing {

namespace {

std::string bundleElement(const PackageBundle& bundle) {
    std::string out = "<bundle id=\"" + xmlEscaped(bundle.id) + "\"";
    if (!bundle.shortVersion.empty()) {
        out += " CFBundleShortVersionString=\"" + xmlEscaped(bundle.shortVersion) + "\"";
    }
    if (!bundle.version.empty()) {
        out += " CFBundleVersion=\"" + xmlEscaped(bundle.version) + "\"";
    }
    return out + " path=\"" + xmlEscaped(bundle.path) + "\"/>";
}

void bigEndian(std::string& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

}  // namespace

std::string RawXar::bytes() const {
    std::string table;
    if (storedTable) {
        table = *storedTable;
    } else {
        uLongf length = compressBound(static_cast<uLong>(toc.size()));
        table.resize(length);
        if (compress2(reinterpret_cast<Bytef*>(table.data()), &length,
                      reinterpret_cast<const Bytef*>(toc.data()), static_cast<uLong>(toc.size()),
                      Z_BEST_COMPRESSION) != Z_OK) {
            throw std::runtime_error("RawXar: zlib refused the table");
        }
        table.resize(length);
    }
    std::string out = "xar!";
    bigEndian(out, headerSize, 2);
    bigEndian(out, 1, 2);  // version
    bigEndian(out, tableLength.value_or(table.size()), 8);
    bigEndian(out, tableInflated.value_or(toc.size()), 8);
    bigEndian(out, 0, 4);  // no checksum
    if (out.size() < headerSize) {
        out.resize(headerSize, '\0');
    }
    return out + table + heap;
}

std::string RawXar::file(const std::string& name, std::uint64_t offset, std::uint64_t length,
                         std::uint64_t size, const std::string& style, const std::string& type,
                         const std::string& inner) {
    const std::string encoding =
        style.empty() ? "<encoding/>" : "<encoding style=\"" + xmlEscaped(style) + "\"/>";
    return "<file id=\"1\"><name>" + xmlEscaped(name) + "</name><type>" + xmlEscaped(type) +
           "</type><data><offset>" + std::to_string(offset) + "</offset><length>" +
           std::to_string(length) + "</length><size>" + std::to_string(size) + "</size>" +
           encoding + "</data>" + inner + "</file>";
}

std::string RawXar::table(const std::string& files) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xar><toc><checksum style=\"none\"/>" +
           files + "</toc></xar>";
}

FlatPackageBuilder& FlatPackageBuilder::distribution(std::string xml) {
    archive_.file("Distribution", std::move(xml));
    return *this;
}

FlatPackageBuilder& FlatPackageBuilder::component(const std::string& folder,
                                                  std::string packageInfo, std::string payload) {
    archive_.directory(folder)
        .file(folder + "/PackageInfo", std::move(packageInfo))
        .file(folder + "/Payload", std::move(payload));
    return *this;
}

FlatPackageBuilder& FlatPackageBuilder::topLevelComponent(std::string packageInfo,
                                                          std::string payload) {
    archive_.file("PackageInfo", std::move(packageInfo)).file("Payload", std::move(payload));
    return *this;
}

FlatPackageBuilder& FlatPackageBuilder::member(std::string name, std::string bytes) {
    archive_.file(std::move(name), std::move(bytes));
    return *this;
}

std::string FlatPackageBuilder::packageInfo(const std::string& identifier,
                                            const std::string& version,
                                            const std::vector<PackageBundle>& bundles,
                                            const std::string& installLocation) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<pkg-info format-version=\"2\" "
        "identifier=\"" +
        xmlEscaped(identifier) + "\" version=\"" + xmlEscaped(version) + "\" install-location=\"" +
        xmlEscaped(installLocation) +
        "\" auth=\"root\">\n"
        "    <payload numberOfFiles=\"" +
        std::to_string(bundles.size()) + "\" installKBytes=\"0\"/>\n";
    for (const auto& bundle : bundles) {
        out += "    " + bundleElement(bundle) + "\n";
    }
    return out + "</pkg-info>\n";
}

std::string FlatPackageBuilder::distributionXml(const std::string& title,
                                                const std::vector<std::string>& componentIds,
                                                const std::vector<PackageBundle>& bundles) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<installer-gui-script minSpecVersion=\"2\">\n    <title>" +
        xmlEscaped(title) + "</title>\n";
    for (const auto& component : componentIds) {
        const auto equals = component.find('=');
        out += "    <pkg-ref id=\"" + xmlEscaped(component.substr(0, equals)) + "\"";
        if (equals != std::string::npos) {
            out += " version=\"" + xmlEscaped(component.substr(equals + 1)) + "\"";
        }
        out += "/>\n";
    }
    if (!bundles.empty()) {
        out += "    <bundle-version>\n";
        for (const auto& bundle : bundles) {
            out += "        " + bundleElement(bundle) + "\n";
        }
        out += "    </bundle-version>\n";
    }
    return out + "</installer-gui-script>\n";
}

std::string FlatPackageBuilder::withExternalEntity(const std::string& xml,
                                                   const std::string& systemId) {
    // The root element: the first tag that is neither a declaration nor a comment.
    std::size_t root = xml.find('<');
    while (root != std::string::npos &&
           (xml.compare(root, 2, "<?") == 0 || xml.compare(root, 2, "<!") == 0)) {
        root = xml.find('<', root + 1);
    }
    const std::size_t nameEnd = xml.find_first_of(" \t\r\n/>", root + 1);
    const std::size_t open = xml.find('>', root);
    if (root == std::string::npos || nameEnd == std::string::npos || open == std::string::npos ||
        xml[open - 1] == '/') {
        throw std::invalid_argument("withExternalEntity: no root element with content");
    }
    const std::string name = xml.substr(root + 1, nameEnd - root - 1);
    return xml.substr(0, root) + "<!DOCTYPE " + name + " [\n  <!ENTITY external SYSTEM \"" +
           systemId + "\">\n]>\n" + xml.substr(root, open + 1 - root) + "&external;" +
           xml.substr(open + 1);
}

std::string FlatPackageBuilder::payloadOf(const std::filesystem::path& source) {
    ArchiveBuilder payload(ArchiveKind::cpio, ArchiveCompression::gzip);
    if (!source.empty()) {
        payload.directory(".").tree(source, "./" + source.filename().string());
    }
    return payload.bytes();
}

}  // namespace quellmark::testing
