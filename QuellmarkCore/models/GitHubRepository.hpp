#pragma once
// A GitHub repository named by its owner and name ("Sonarr/Sonarr"): the one form in which every
// part of the system hands a repository around. Owner and name keep their case; equality and
// hashing are case-sensitive, so callers that compare owners lower-case both sides themselves.
//
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct GitHubRepository {
    std::string owner;
    std::string name;

    /// "owner/name", empty pieces dropped ("/owner//name/" reads too). Exactly two pieces, each
    /// 1 to 100 of A-Z, a-z, 0-9, "_", "." and "-"; anything else gives none. Nothing is trimmed
    /// or stripped: "owner/name.git" names the repository "name.git".
    static std::optional<GitHubRepository> parse(std::string_view location);

    /// "owner/name".
    std::string location() const;

    friend bool operator==(const GitHubRepository&, const GitHubRepository&) = default;
};

/// JSON: {"owner": …, "name": …}, both required strings, read without the character rule of
/// `parse`. A missing member or one that is not a string throws JsonDecodeError.
void to_json(nlohmann::json& j, const GitHubRepository& repository);
void from_json(const nlohmann::json& j, GitHubRepository& repository);

}  // namespace quellmark

template <>
struct std::hash<quellmark::GitHubRepository> {
    std::size_t operator()(const quellmark::GitHubRepository& repository) const noexcept {
        const std::size_t owner = std::hash<std::string>{}(repository.owner);
        return owner ^ (std::hash<std::string>{}(repository.name) + 0x9e3779b97f4a7c15ULL +
                        (owner << 6) + (owner >> 2));
    }
};
