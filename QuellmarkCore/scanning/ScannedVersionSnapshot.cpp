#include "QuellmarkCore/scanning/ScannedVersionSnapshot.hpp"

#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/AssemblyVersion.hpp"
#include "QuellmarkCore/scanning/BundleVersionFile.hpp"
#include "QuellmarkCore/scanning/Install4jVersion.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::optional<BundleVersionSnapshot> ScannedVersionSnapshot::read(
    const std::filesystem::path& bundle) {
    const auto snapshot = BundleVersionSnapshot::read(bundle);
    if (!snapshot) {
        return std::nullopt;
    }
    const auto infoPath = bundle / "Contents/Info.plist";
    std::optional<std::string> identifier;
    if (const auto info = plist::readDictionary(infoPath)) {
        if (const auto it = info->find("CFBundleIdentifier"); it != info->end()) {
            if (const auto* text = it->second.as<std::string>()) {
                identifier = *text;
            }
        }
    }

    plist::Dictionary stated;
    stated["CFBundleShortVersionString"] = plist::Value(snapshot->marketing);
    stated["CFBundleVersion"] = plist::Value(snapshot->build);
    if (identifier) {
        stated["CFBundleIdentifier"] = plist::Value(*identifier);
        const auto& labels = SupportedAppCatalog::builtIn().buildLabels;
        if (const auto rule = labels.find(unicode::lowercased(*identifier));
            rule != labels.end()) {
            // The label is read from the file again; a label the file lacks is no label.
            const auto info = plist::readDictionary(infoPath);
            const plist::Value* label = nullptr;
            if (info) {
                if (const auto it = info->find(rule->second.key); it != info->end()) {
                    label = &it->second;
                }
            }
            if (label != nullptr) {
                stated[rule->second.key] = *label;
            } else {
                stated.erase(rule->second.key);
            }
        }
    }
    std::string version = AppScanner::marketingVersion(stated).value_or(std::string());

    if (identifier) {
        if (const auto path = SupportedAppCatalog::assemblyPath(*identifier)) {
            if (auto found = AssemblyVersion::fileVersion(bundle / *path)) {
                version = std::move(*found);
            }
        }
        if (const auto path = SupportedAppCatalog::versionFile(*identifier)) {
            if (auto found = BundleVersionFile::version(bundle / *path)) {
                version = std::move(*found);
            }
        }
        if (auto found = SupportedAppCatalog::executableVersion(bundle, *identifier, version)) {
            version = std::move(*found);
        }
    }
    if (const auto info = plist::readDictionary(infoPath)) {
        if (auto recorded = Install4jVersion::recordedVersion(bundle, *info)) {
            version = std::move(*recorded);
        }
    }
    return BundleVersionSnapshot{std::move(version), snapshot->build};
}

}  // namespace quellmark
