#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"

#include <algorithm>

#include "QuellmarkCore/install/ArchiveFormat.hpp"
#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

namespace {

constexpr std::string_view kSwapKind = "swap";
constexpr std::string_view kPackageKind = "pkg";

bool isNameText(std::string_view text) {
    return wire_text::isNonEmptyPlainText(text, 64) &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return wire_text::isAsciiLetterOrDigit(c) || c == '_' || c == '-' || c == '.';
           });
}

bool isTeamText(std::string_view text) {
    return wire_text::isNonEmptyPlainText(text, 32) &&
           std::all_of(text.begin(), text.end(), wire_text::isAsciiLetterOrDigit);
}

bool isDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool isVersionText(const BundleVersionSnapshot& version) {
    return PrivilegedSwapWire::isPlainText(version.marketing, 200) &&
           PrivilegedSwapWire::isPlainText(version.build, 200);
}

// The format the archive's own name declares; only an absolute path is read as a file name, so
// nothing here depends on the working folder.
std::optional<ArchiveFormat> formatNamedBy(std::string_view archivePath) {
    if (archivePath.empty() || archivePath.front() != '/') {
        return std::nullopt;
    }
    return archive_format::of(Url::fileUrl(std::filesystem::path(archivePath)));
}

bool isWellFormedSwap(const PrivilegedSwapWire::Swap& s) {
    const auto declared = archive_format::fromRawValue(s.archiveFormat);
    if (!declared || *declared == ArchiveFormat::package) {
        return false;
    }
    if (formatNamedBy(s.archivePath) != declared) {
        return false;
    }
    if (!PrivilegedSwapWire::isSafeRelativePath(s.payloadRelativePath)) {
        return false;
    }
    if (!s.installedVersion || !s.payloadVersion) {
        return false;
    }
    if (!isVersionText(*s.installedVersion) || !isVersionText(*s.payloadVersion)) {
        return false;
    }
    if (PayloadVersionPolicy::refusal(*s.payloadVersion, *s.installedVersion, false)) {
        return false;
    }
    return wire_text::isNonEmptyPlainText(s.bundleID, 200) &&
           PrivilegedSwapWire::isSafeAbsolutePath(s.archivePath) && isDigest(s.archiveSHA256) &&
           wire_text::isBundleDestination(s.destinationPath) && isNameText(s.owner) &&
           isNameText(s.group) && isTeamText(s.expectedTeamID);
}

bool isWellFormedPackage(const PrivilegedSwapWire::Package& p) {
    if (!wire_text::isNonEmptyPlainText(p.bundleID, 200) ||
        !PrivilegedSwapWire::isSafeAbsolutePath(p.packagePath)) {
        return false;
    }
    const auto dot = p.packagePath.rfind('.');
    const auto slash = p.packagePath.rfind('/');
    if (dot == std::string::npos || dot < slash) {
        return false;
    }
    const std::string extension = unicode::lowercased(std::string_view(p.packagePath).substr(dot + 1));
    if (extension != "pkg" && extension != "mpkg") {
        return false;
    }
    return isDigest(p.archiveSHA256) && (!p.expectedTeamID || isTeamText(*p.expectedTeamID));
}

}  // namespace

const std::string& PrivilegedSwapWire::bundleID() const {
    return std::visit([](const auto& entry) -> const std::string& { return entry.bundleID; },
                      request);
}

bool PrivilegedSwapWire::isWellFormed() const {
    if (const auto* s = std::get_if<Swap>(&request)) {
        return isWellFormedSwap(*s);
    }
    return isWellFormedPackage(std::get<Package>(request));
}

bool PrivilegedSwapWire::isPlainText(std::string_view text, std::size_t max) {
    return wire_text::isPlainText(text, max);
}

bool PrivilegedSwapWire::isSafeAbsolutePath(std::string_view path) {
    if (!wire_text::isNonEmptyPlainText(path, 1024) || path.front() != '/') {
        return false;
    }
    const auto parts = wire_text::split(path, '/', false);
    return !parts.empty() && std::none_of(parts.begin(), parts.end(), [](std::string_view part) {
        return part == "." || part == "..";
    });
}

bool PrivilegedSwapWire::isSafeRelativePath(std::string_view path) {
    if (!wire_text::isNonEmptyPlainText(path, 255)) {
        return false;
    }
    const auto parts = wire_text::split(path, '/', true);
    if (parts.size() != 1 && parts.size() != 2) {
        return false;
    }
    for (const auto part : parts) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return unicode::lowercased(parts.back()).ends_with(".app");
}

void to_json(nlohmann::json& j, const PrivilegedSwapWire& entry) {
    if (const auto* s = std::get_if<PrivilegedSwapWire::Swap>(&entry.request)) {
        nlohmann::json body{{"bundleID", s->bundleID},
                            {"archivePath", s->archivePath},
                            {"archiveSHA256", s->archiveSHA256},
                            {"archiveFormat", s->archiveFormat},
                            {"payloadRelativePath", s->payloadRelativePath},
                            {"destinationPath", s->destinationPath},
                            {"owner", s->owner},
                            {"group", s->group},
                            {"expectedTeamID", s->expectedTeamID}};
        json::setOptional(body, "installedVersion", s->installedVersion);
        json::setOptional(body, "payloadVersion", s->payloadVersion);
        json::setOptional(body, "payloadBytes", s->payloadBytes);
        j = nlohmann::json{{"kind", kSwapKind}, {std::string(kSwapKind), std::move(body)}};
        return;
    }
    const auto& p = std::get<PrivilegedSwapWire::Package>(entry.request);
    nlohmann::json body{{"bundleID", p.bundleID},
                        {"packagePath", p.packagePath},
                        {"archiveSHA256", p.archiveSHA256}};
    json::setOptional(body, "expectedTeamID", p.expectedTeamID);
    json::setOptional(body, "payloadBytes", p.payloadBytes);
    j = nlohmann::json{{"kind", kPackageKind}, {std::string(kPackageKind), std::move(body)}};
}

void from_json(const nlohmann::json& j, PrivilegedSwapWire& entry) {
    const auto kind = json::required<std::string>(j, "kind");
    if (kind != kSwapKind && kind != kPackageKind) {
        throw JsonDecodeError("kind", "The value \"kind\" is not a kind of request.", kind);
    }
    const auto body = json::required<nlohmann::json>(j, kind);
    if (!body.is_object()) {
        throw JsonDecodeError(kind, "The value \"" + kind + "\" is not an object.");
    }
    if (kind == kPackageKind) {
        entry = PrivilegedSwapWire::pkg({
            json::required<std::string>(body, "bundleID"),
            json::required<std::string>(body, "packagePath"),
            json::required<std::string>(body, "archiveSHA256"),
            json::optionalStrict<std::string>(body, "expectedTeamID"),
            json::optionalStrict<std::int64_t>(body, "payloadBytes"),
        });
        return;
    }
    entry = PrivilegedSwapWire::swap({
        json::required<std::string>(body, "bundleID"),
        json::required<std::string>(body, "archivePath"),
        json::required<std::string>(body, "archiveSHA256"),
        json::required<std::string>(body, "archiveFormat"),
        json::required<std::string>(body, "payloadRelativePath"),
        json::required<std::string>(body, "destinationPath"),
        json::required<std::string>(body, "owner"),
        json::required<std::string>(body, "group"),
        json::required<std::string>(body, "expectedTeamID"),
        json::optionalStrict<BundleVersionSnapshot>(body, "installedVersion"),
        json::optionalStrict<BundleVersionSnapshot>(body, "payloadVersion"),
        json::optionalStrict<std::int64_t>(body, "payloadBytes"),
    });
}

namespace privileged_batch {

std::string encode(const std::vector<PrivilegedSwapWire>& entries) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& entry : entries) {
        array.push_back(entry);
    }
    return json::dump(array);
}

std::optional<std::vector<PrivilegedSwapWire>> decode(std::string_view body) {
    const auto document = json::parse(body);
    if (!document || !document->is_array()) {
        return std::nullopt;
    }
    std::vector<PrivilegedSwapWire> entries;
    entries.reserve(document->size());
    try {
        for (const auto& element : *document) {
            entries.push_back(element.get<PrivilegedSwapWire>());
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace privileged_batch

}  // namespace quellmark
