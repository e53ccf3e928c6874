#include "QuellmarkCore/models/GitHubRepository.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace quellmark {
namespace {

bool isRepositoryPiece(std::string_view piece) {
    if (piece.empty() || piece.size() > 100) {
        return false;
    }
    for (const char c : piece) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<GitHubRepository> GitHubRepository::parse(std::string_view location) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= location.size()) {
        const std::size_t slash = location.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? location.size() : slash;
        if (end > start) {
            pieces.push_back(location.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    if (pieces.size() != 2 || !isRepositoryPiece(pieces[0]) || !isRepositoryPiece(pieces[1])) {
        return std::nullopt;
    }
    return GitHubRepository{std::string(pieces[0]), std::string(pieces[1])};
}

std::string GitHubRepository::location() const {
    return owner + "/" + name;
}

void to_json(nlohmann::json& j, const GitHubRepository& repository) {
    j = nlohmann::json::object();
    j["owner"] = repository.owner;
    j["name"] = repository.name;
}

void from_json(const nlohmann::json& j, GitHubRepository& repository) {
    repository.owner = json::required<std::string>(j, "owner");
    repository.name = json::required<std::string>(j, "name");
}

}  // namespace quellmark
