#pragma once
// The update source a person names for one application (a Sparkle appcast or a GitHub
// repository), and what the program last knew an application's update needed from the person.
// Both are kept in the preferences record, keyed by application identifier.
// Thread contract: plain values; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

enum class ManualSourceKind { sparkle, github };
template <>
struct StringEnumNames<ManualSourceKind> {
    static constexpr std::array<std::string_view, 2> names{"sparkle", "github"};
};

/// "Sparkle appcast" or "GitHub repository", localised.
std::string displayName(ManualSourceKind kind);

struct ManualSourceOverride {
    std::string bundleID;
    ManualSourceKind kind = ManualSourceKind::sparkle;
    std::string location;

    ManualSourceOverride() = default;
    /// Trims the identifier and stores the normalised location.
    ManualSourceOverride(std::string_view bundleID, ManualSourceKind kind,
                         std::string_view location);

    /// The trimmed text; for GitHub, the "owner/repository" path when the text reads as one.
    static std::string normalisedLocation(std::string_view text, ManualSourceKind kind);
    /// "owner/repository" from a bare path or an address on GitHub's web host; further path
    /// parts are ignored and a trailing ".git" dropped. Names of dots only ("." or "..") are no
    /// repository.
    static std::optional<std::string> gitHubRepositoryPath(std::string_view text);
    /// An address on GitHub's web host whose path is exactly an owner and a repository.
    static bool isGitHubRepositoryPage(std::string_view text);

    /// A non-empty identifier of at most 255 characters, and for GitHub an owner/repository path,
    /// for Sparkle an https address with a host, without user information, that is not a GitHub
    /// repository page.
    bool isValid() const;

    friend bool operator==(const ManualSourceOverride&, const ManualSourceOverride&) = default;
};

struct KnownAttention {
    UpdateAttention attention = UpdateAttention::straightforward;
    std::string version;
    bool openedInstaller = false;
    std::optional<std::string> bundleMark;

    /// Only for exactly this version; no ordering is involved.
    bool applies(std::string_view offeredVersion) const { return offeredVersion == version; }

    friend bool operator==(const KnownAttention&, const KnownAttention&) = default;
};

// JSON: "bundleID", "kind", "location", all required and always written; reading trims and
// normalises as the initialiser does. "attention" and "version" required, "openedInstaller"
// missing reads as false, "bundleMark" written only when present. Failures throw JsonDecodeError.
void to_json(nlohmann::json& j, const ManualSourceOverride& source);
void from_json(const nlohmann::json& j, ManualSourceOverride& source);
void to_json(nlohmann::json& j, const KnownAttention& known);
void from_json(const nlohmann::json& j, KnownAttention& known);

}  // namespace quellmark
