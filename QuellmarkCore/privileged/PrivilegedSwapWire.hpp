#pragma once
// One entry of a privileged batch as it crosses to root: swap an application bundle from a
// downloaded archive, or install a flat package. The same records are what the root script is
// written from, so root trusts none of their texts: `isWellFormed` decides whether an entry may
// become a script block at all, and the batch decoding is strict (one entry that does not decode
// fails the whole body).
//
// Thread contract: immutable values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"

namespace quellmark {

struct PrivilegedSwapWire {
    struct Swap {
        std::string bundleID;
        std::string archivePath;
        std::string archiveSHA256;
        /// Raw value of an ArchiveFormat.
        std::string archiveFormat;
        /// A bundle name ending in .app, at the top of the opened archive or inside one folder.
        std::string payloadRelativePath;
        std::string destinationPath;
        std::string owner;
        std::string group;
        std::string expectedTeamID;
        std::optional<BundleVersionSnapshot> installedVersion;
        std::optional<BundleVersionSnapshot> payloadVersion;
        std::optional<std::int64_t> payloadBytes;

        friend bool operator==(const Swap&, const Swap&) = default;
    };

    struct Package {
        std::string bundleID;
        std::string packagePath;
        std::string archiveSHA256;
        std::optional<std::string> expectedTeamID;
        std::optional<std::int64_t> payloadBytes;

        friend bool operator==(const Package&, const Package&) = default;
    };

    std::variant<Swap, Package> request;

    static PrivilegedSwapWire swap(Swap entry) { return {std::move(entry)}; }
    static PrivilegedSwapWire pkg(Package entry) { return {std::move(entry)}; }

    /// The bundle identifier of either kind: the key of the entry's outcome.
    const std::string& bundleID() const;
    /// Whether root may write a script block for the entry. Pure; never touches the disk.
    bool isWellFormed() const;

    /// At most `max` characters (grapheme clusters), well-formed UTF-8, no scalar below 0x20 and
    /// no DEL. May be empty.
    static bool isPlainText(std::string_view text, std::size_t max);
    /// Non-empty plain text of at most 1,024 characters, starting with "/", with at least one
    /// component and no "." or ".." component ("//" is accepted, "/" alone is not).
    static bool isSafeAbsolutePath(std::string_view path);
    /// A name ending in .app (any case), alone or under one folder: no leading, trailing or
    /// doubled slash, no "." or "..", at most 255 characters.
    static bool isSafeRelativePath(std::string_view path);

    friend bool operator==(const PrivilegedSwapWire&, const PrivilegedSwapWire&) = default;
};

/// JSON: {"kind": "swap"|"pkg", "<kind>": {...}}. Decoding is strict: an unknown kind, a missing
/// object for the kind, or a required key missing, null or of the wrong type throws
/// JsonDecodeError; absent optionals are left out when writing and read from a missing key or null.
void to_json(nlohmann::json& j, const PrivilegedSwapWire& entry);
void from_json(const nlohmann::json& j, PrivilegedSwapWire& entry);

namespace privileged_batch {

/// The body of a batch request: the entries as a compact JSON array, in batch order.
std::string encode(const std::vector<PrivilegedSwapWire>& entries);
/// The entries of a request body; nothing when it is not a JSON array or any entry fails.
std::optional<std::vector<PrivilegedSwapWire>> decode(std::string_view body);

}  // namespace privileged_batch

}  // namespace quellmark
