#pragma once
// The kinds of file an update arrives in, recognised from a file name alone. The raw values are
// stored and sent (installer wire records among them) and must never change.
//
// Thread contract: pure functions; any thread.

#include "QuellmarkCore/support/Url.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace quellmark {

enum class ArchiveFormat {
    zip,
    dmg,
    /// A tar archive, compressed or not (also a file that is merely compressed).
    tarball,
    /// An installer package.
    package,
};

namespace archive_format {

/// The kind named by the last extension of the URL's file name, letter case ignored.
std::optional<ArchiveFormat> of(const Url& fileURL);
/// The same for a file name (a last path component; a path is read from its last "/").
std::optional<ArchiveFormat> ofFileName(std::string_view name);

std::string_view rawValue(ArchiveFormat format) noexcept;
/// Exactly the four raw values, case-sensitive.
std::optional<ArchiveFormat> fromRawValue(std::string_view raw) noexcept;

}  // namespace archive_format

/// JSON: the raw value string; any other value throws JsonDecodeError.
void to_json(nlohmann::json& j, const ArchiveFormat& format);
void from_json(const nlohmann::json& j, ArchiveFormat& format);

}  // namespace quellmark
