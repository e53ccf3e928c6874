#include "QuellmarkCore/install/ArchiveFormat.hpp"

#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace quellmark {

namespace archive_format {

std::optional<ArchiveFormat> of(const Url& fileURL) {
    return ofFileName(fileURL.lastPathComponent());
}

std::optional<ArchiveFormat> ofFileName(std::string_view name) {
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string extension = unicode::lowercased(name.substr(dot + 1));
    if (extension == "zip") {
        return ArchiveFormat::zip;
    }
    if (extension == "dmg") {
        return ArchiveFormat::dmg;
    }
    static constexpr std::array<std::string_view, 8> tarExtensions{"tar", "gz",  "tgz", "bz2",
                                                                   "xz",  "txz", "tbz", "tbz2"};
    if (std::find(tarExtensions.begin(), tarExtensions.end(), extension) != tarExtensions.end()) {
        return ArchiveFormat::tarball;
    }
    if (extension == "pkg") {
        return ArchiveFormat::package;
    }
    return std::nullopt;
}

std::string_view rawValue(ArchiveFormat format) noexcept {
    switch (format) {
        case ArchiveFormat::zip:
            return "zip";
        case ArchiveFormat::dmg:
            return "dmg";
        case ArchiveFormat::tarball:
            return "tarball";
        case ArchiveFormat::package:
            return "package";
    }
    return "zip";
}

std::optional<ArchiveFormat> fromRawValue(std::string_view raw) noexcept {
    for (const auto format :
         {ArchiveFormat::zip, ArchiveFormat::dmg, ArchiveFormat::tarball, ArchiveFormat::package}) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

}  // namespace archive_format

void to_json(nlohmann::json& j, const ArchiveFormat& format) {
    j = std::string(archive_format::rawValue(format));
}

void from_json(const nlohmann::json& j, ArchiveFormat& format) {
    if (!j.is_string()) {
        throw JsonDecodeError("", "An archive format must be a string.");
    }
    const auto parsed = archive_format::fromRawValue(j.get_ref<const std::string&>());
    if (!parsed) {
        throw JsonDecodeError("", "Unknown archive format \"" + j.get<std::string>() + "\".");
    }
    format = *parsed;
}

}  // namespace quellmark
