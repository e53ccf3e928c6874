#pragma once
// The evidence that a developer's download is the build already installed: the installed
// versions at the time, the download's hash, and what the address served. It has one of two
// shapes: the hash alone (the release publishes a SHA-256 that identifies the file), or the hash
// with the address's answer, plus the download's own answer and the address when the download
// kept one (only then can the refusal be carried to a newer release at the same address).
// Thread contract: a plain value; any thread. `recorded` asks the address on the calling thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct InstalledBuildEvidence {
    std::string installedVersion;
    std::string installedBuild;
    std::string downloadSHA256;  // lower-case hexadecimal
    std::optional<ServedFile> served;
    std::optional<Url> address;
    std::optional<ServedFile> downloaded;

    /// What is known when a download turns out to be the installed build.
    struct Sighting {
        std::string installedVersion;  // read afresh from the bundle where it can be
        std::string installedBuild;
        std::string downloadSHA256;  // as the downloader computed it
        std::int64_t downloadedBytes = 0;
        std::optional<ServedFile> downloaded;  // from the download's own response
        std::optional<std::string> publishedSHA256;
        std::optional<Url> address;  // the release's download address
    };
    /// Asks the download address about its file now (a HEAD request).
    using Probe = std::function<ServedFileProbe(const Url& address)>;

    /// The evidence to store, or nothing when the sighting cannot be told again later: no hash;
    /// a published hash that differs from the download's (letter case aside); or, with nothing
    /// published, no address, an address that does not answer or names no file, or one that
    /// announces another length than the bytes downloaded. `probe` is asked at most once, and
    /// only when nothing is published.
    static std::optional<InstalledBuildEvidence> recorded(const Sighting& sighting,
                                                          const Probe& probe);

    friend bool operator==(const InstalledBuildEvidence&, const InstalledBuildEvidence&) = default;
};

/// JSON: the field names as keys. The three texts are required; the others are written only
/// when present and may be missing or null. A wrong type throws JsonDecodeError.
void to_json(nlohmann::json& j, const InstalledBuildEvidence& evidence);
void from_json(const nlohmann::json& j, InstalledBuildEvidence& evidence);

}  // namespace quellmark
