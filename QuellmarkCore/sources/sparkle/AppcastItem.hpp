#pragma once
// One release of an appcast.
//
// A plain value: copied freely, compared field by field, safe on any thread.

#include "QuellmarkCore/security/SparkleCriticalUpdate.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastEnclosure.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct AppcastItem {
    /// The machine version (what is compared with the installed build); empty when none given.
    std::string version;
    /// The version shown to people.
    std::optional<std::string> shortVersionString;
    /// Downloadable files in document order; delta updates are never listed.
    std::vector<AppcastEnclosure> enclosures;
    /// Lowest and highest macOS the release runs on; only comparable versions are kept.
    std::optional<std::string> minSystemVersion;
    std::optional<std::string> maxSystemVersion;
    /// The update channel (trimmed, the empty name included); absent for the default channel.
    std::optional<std::string> channel;
    /// Release notes, chosen by the preferred languages and resolved against the feed.
    std::optional<Url> releaseNotesURL;
    /// The description as the document carries it (usually HTML), chosen by language.
    std::optional<std::string> descriptionHTML;
    std::optional<SparkleCriticalUpdate> criticalUpdate;
    std::optional<Date> publishedAt;
    /// Lower-case hardware features the release needs.
    std::optional<std::vector<std::string>> hardwareRequirements;
    std::optional<std::string> title;
    /// The release's web page, resolved against the feed.
    std::optional<Url> link;
    /// Present when the item only informs: empty for every installed build, else entries that
    /// are a version V (the build is exactly V) or "<" and V (the build is below V).
    std::optional<std::vector<std::string>> informationalUpdateVersions;

    /// The first enclosure's address, signature and size; absent without enclosures, and absent
    /// when the first enclosure lacks it even if a later one has it.
    std::optional<Url> downloadURL() const;
    std::optional<std::string> edSignature() const;
    std::optional<std::int64_t> fileSizeBytes() const;

    /// Whether, for this installed build, the item only offers a page to read.
    bool isInformationOnly(const std::optional<std::string>& installedBuild) const;

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

}  // namespace quellmark
