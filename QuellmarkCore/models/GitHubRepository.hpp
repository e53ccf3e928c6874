#pragma once
// A GitHub repository named by its owner and name ("Sonarr/Sonarr").
//
// Only the record and its location parser live here so far; the GitHub source comes later.
// Thread contract: a plain value; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct GitHubRepository {
    std::string owner;
    std::string name;

    /// "owner/name", empty pieces dropped ("/owner//name/" reads too). Exactly two pieces, each
    /// 1 to 100 of A-Z, a-z, 0-9, "_", "." and "-"; anything else gives none.
    static std::optional<GitHubRepository> parse(std::string_view location);

    friend bool operator==(const GitHubRepository&, const GitHubRepository&) = default;
};

}  // namespace quellmark
