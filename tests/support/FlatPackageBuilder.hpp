#pragma once
// Builds flat installer packages (xar archives) for tests: a product archive with a
// "Distribution" and component folders ("Editor.pkg/PackageInfo", "Editor.pkg/Payload"), or a
// lone component package with "PackageInfo" and "Payload" at the top. The documents are written
// by `packageInfo` and `distributionXml`, or given as any text; `withExternalEntity` turns a
// document into one whose root holds a reference to an external entity, for readers that must
// never resolve one.
//
//   FlatPackageBuilder()
//       .distribution(FlatPackageBuilder::distributionXml("Editor", {"com.example.editor.pkg"}))
//       .component("Editor.pkg",
//                  FlatPackageBuilder::packageInfo("com.example.editor.pkg", "2.1",
//                                                  {{"com.example.Editor", "2.1", "210"}}),
//                  FlatPackageBuilder::payloadOf(app))
//       .write(dir / "Editor.pkg");
//
// Threads: a plain builder.

#include "tests/support/ArchiveBuilder.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellmark::testing {

/// A "bundle" element of a package document.
struct PackageBundle {
    std::string id;
    std::string shortVersion;  // CFBundleShortVersionString; empty leaves the attribute out
    std::string version;       // CFBundleVersion; empty leaves the attribute out
    std::string path = "./Application.app";
};

/// A xar archive written field by field, for readers that must refuse one that lies: the header
/// (magic, header size, the table's stored and inflated lengths, padded with zeros to the header
/// size), the table of contents compressed with zlib, then the heap. Fields left empty take the
/// true value.
struct RawXar {
    std::string toc{};   // the table of contents text
    std::string heap{};  // the bytes after the table
    std::uint16_t headerSize = 28;
    std::optional<std::uint64_t> tableLength{};
    std::optional<std::uint64_t> tableInflated{};
    std::optional<std::string> storedTable{};  // the table's bytes as stored, in place of zlib

    std::string bytes() const;
    /// A "file" element of a table: name, type, and (when `offset` is given) a "data" element
    /// with offset, length, size and an "encoding" with `style` (no attribute when empty).
    static std::string file(const std::string& name, std::uint64_t offset, std::uint64_t length,
                            std::uint64_t size, const std::string& style = "",
                            const std::string& type = "file", const std::string& inner = "");
    /// The table text around `files`.
    static std::string table(const std::string& files);
};

class FlatPackageBuilder {
  public:
    FlatPackageBuilder() = default;

    FlatPackageBuilder& distribution(std::string xml);
    /// A component folder holding "PackageInfo" and "Payload".
    FlatPackageBuilder& component(const std::string& folder, std::string packageInfo,
                                  std::string payload = payloadOf({}));
    /// A lone component package: "PackageInfo" and "Payload" at the top level.
    FlatPackageBuilder& topLevelComponent(std::string packageInfo,
                                          std::string payload = payloadOf({}));
    /// Any other member ("Resources/en.lproj/Welcome.rtf", "Scripts", …).
    FlatPackageBuilder& member(std::string name, std::string bytes);

    /// The xar archive, for entries the calls above do not make.
    const ArchiveBuilder& archive() const { return archive_; }
    std::string bytes() const { return archive_.bytes(); }
    std::filesystem::path write(const std::filesystem::path& file) const {
        return archive_.write(file);
    }

    /// A component package's PackageInfo: `pkg-info` with the identifier, version and install
    /// location, a `payload` element and one `bundle` element per bundle.
    static std::string packageInfo(const std::string& identifier, const std::string& version,
                                   const std::vector<PackageBundle>& bundles,
                                   const std::string& installLocation = "/Applications");
    /// A product's Distribution: `installer-gui-script` with the title, a `pkg-ref` per component
    /// (with its version when given as "id=version") and, when bundles are given, a
    /// `bundle-version` element holding their `bundle` elements.
    static std::string distributionXml(const std::string& title,
                                       const std::vector<std::string>& componentIds,
                                       const std::vector<PackageBundle>& bundles = {});
    /// The document with a DOCTYPE that declares the external entity `systemId` and a reference
    /// to it as the first content of its root element.
    static std::string withExternalEntity(const std::string& xml, const std::string& systemId);
    /// A payload as packages carry it: a gzip-compressed cpio archive of `source` stored under
    /// "./<its name>"; an empty path gives an empty payload.
    static std::string payloadOf(const std::filesystem::path& source);

  private:
    ArchiveBuilder archive_{ArchiveKind::xar};
};

}  // namespace quellmark::testing
