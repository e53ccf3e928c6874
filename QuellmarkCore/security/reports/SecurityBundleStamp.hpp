#pragma once
// The fingerprint of one application bundle's signature-relevant items: the bundle folder, its
// Info.plist, its main executable and its code-signature resources file, each by modification
// date, size and file number. A stored stamp equal to a freshly read one means none of those items
// changed, so a verdict about the bundle's signature can be reused; nothing is hashed.
//
// Dates are held at the precision of the stored form (a number of seconds since
// 2001-01-01T00:00:00Z), so a stamp read back from JSON compares exactly equal to a fresh reading
// of the same items.
//
// Thread contract: plain values; `read` performs blocking attribute reads (and one Info.plist
// read) on the calling worker thread and touches no shared state.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct SecurityBundleStamp {
    struct FileStamp {
        Date modified;
        std::uint64_t size = 0;
        std::uint64_t inode = 0;

        /// The item's own attributes (a final symbolic link is not followed); nothing when they
        /// cannot be read.
        static std::optional<FileStamp> read(const std::filesystem::path& item);

        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    /// The bundle's path, standardised with symbolic links resolved.
    std::string path;
    FileStamp root;
    std::optional<FileStamp> plist;       // "Contents/Info.plist"
    std::optional<FileStamp> executable;  // the main executable
    std::optional<FileStamp> resources;   // "Contents/_CodeSignature/CodeResources"

    /// The stamp of the bundle at `bundle` (a file URL); nothing when the bundle itself cannot be
    /// read. Unreadable inner items are absent.
    static std::optional<SecurityBundleStamp> read(const Url& bundle);
    static std::optional<SecurityBundleStamp> read(const std::filesystem::path& bundle);

    friend bool operator==(const SecurityBundleStamp&, const SecurityBundleStamp&) = default;
};

/// JSON: "path", "root", and "plist", "executable", "resources" only when present; a file stamp
/// is "modified" (seconds since 2001-01-01T00:00:00Z), "size", "inode". Reading throws
/// JsonDecodeError for a missing or mistyped required key or a present optional of the wrong
/// type; null reads as absent; other keys are ignored.
void to_json(nlohmann::json& j, const SecurityBundleStamp::FileStamp& stamp);
void from_json(const nlohmann::json& j, SecurityBundleStamp::FileStamp& stamp);
void to_json(nlohmann::json& j, const SecurityBundleStamp& stamp);
void from_json(const nlohmann::json& j, SecurityBundleStamp& stamp);

}  // namespace quellmark
