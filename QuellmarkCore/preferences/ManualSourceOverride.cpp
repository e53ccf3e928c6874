#include "QuellmarkCore/preferences/ManualSourceOverride.hpp"

#include <algorithm>
#include <vector>

#include "QuellmarkCore/preferences/StringEnumCoding.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

namespace {

constexpr std::string_view kGitHubWebHost = "github.com";
constexpr std::string_view kGitHubWebHostWithWww = "www.github.com";
constexpr std::size_t kLongestRepositoryName = 100;
constexpr std::size_t kLongestBundleID = 255;

std::vector<std::string_view> nonEmptyParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto slash = text.find('/', start);
        const auto end = slash == std::string_view::npos ? text.size() : slash;
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

bool isGitHubWebHost(std::string_view lowered) {
    return lowered == kGitHubWebHost || lowered == kGitHubWebHostWithWww;
}

// 1 to 100 of A-Z a-z 0-9 _ . -, and not "." or ".." (which a path would read as a folder step).
bool isRepositoryName(std::string_view name) {
    if (name.empty() || name.size() > kLongestRepositoryName) {
        return false;
    }
    const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
    const bool dotsOnly = name.find_first_not_of('.') == std::string_view::npos;
    return allowed && !dotsOnly;
}

// "user@" or "user:password@" before the host.
bool hasUserInformation(std::string_view address) {
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) {
        return false;
    }
    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = address.find_first_of("/?#", authorityStart);
    const auto authority = address.substr(authorityStart, authorityEnd == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : authorityEnd - authorityStart);
    return authority.find('@') != std::string_view::npos;
}

}  // namespace

std::string displayName(ManualSourceKind kind) {
    return kind == ManualSourceKind::github ? tr("GitHub repository") : tr("Sparkle appcast");
}

ManualSourceOverride::ManualSourceOverride(std::string_view bundleID, ManualSourceKind kind,
                                           std::string_view location)
    : bundleID(unicode::trimWhitespaceAndNewlines(bundleID)),
      kind(kind),
      location(normalisedLocation(location, kind)) {}

std::string ManualSourceOverride::normalisedLocation(std::string_view text,
                                                     ManualSourceKind kind) {
    auto trimmed = unicode::trimWhitespaceAndNewlines(text);
    if (kind == ManualSourceKind::github) {
        if (auto path = gitHubRepositoryPath(trimmed)) {
            return std::move(*path);
        }
    }
    return trimmed;
}

std::optional<std::string> ManualSourceOverride::gitHubRepositoryPath(std::string_view text) {
    auto parts = nonEmptyParts(text);
    if (!parts.empty() && parts.front().ends_with(':')) {
        parts.erase(parts.begin());
    }
    if (!parts.empty() && isGitHubWebHost(unicode::lowercased(parts.front()))) {
        parts.erase(parts.begin());
    } else if (unicode::lowercased(text).find(kGitHubWebHost) == std::string::npos && parts.size() != 2) {
        return std::nullopt;
    }
    if (parts.size() < 2) {
        return std::nullopt;
    }
    const std::string_view owner = parts[0];
    std::string_view repository = parts[1];
    if (repository.size() >= 4 && unicode::lowercased(repository.substr(repository.size() - 4)) == ".git") {
        repository.remove_suffix(4);
    }
    if (!isRepositoryName(owner) || !isRepositoryName(repository)) {
        return std::nullopt;
    }
    return std::string(owner) + "/" + std::string(repository);
}

bool ManualSourceOverride::isGitHubRepositoryPage(std::string_view text) {
    const auto address = Url::parse(unicode::trimWhitespaceAndNewlines(text));
    if (!address || address->host().empty() || !isGitHubWebHost(address->host())) {
        return false;
    }
    const auto path = address->path();
    const auto parts = nonEmptyParts(path);
    return parts.size() == 2 && parts[1].find('.') == std::string_view::npos;
}

bool ManualSourceOverride::isValid() const {
    if (bundleID.empty() || bundleID.size() > kLongestBundleID) {
        return false;
    }
    if (kind == ManualSourceKind::github) {
        const auto slash = location.find('/');
        return slash != std::string::npos &&
               isRepositoryName(std::string_view(location).substr(0, slash)) &&
               isRepositoryName(std::string_view(location).substr(slash + 1));
    }
    const auto address = Url::parse(location);
    return address && address->scheme() == "https" && !address->host().empty() &&
           !hasUserInformation(location) && !isGitHubRepositoryPage(location);
}

void to_json(nlohmann::json& j, const ManualSourceOverride& source) {
    j = nlohmann::json{{"bundleID", source.bundleID},
                       {"kind", std::string(rawValue(source.kind))},
                       {"location", source.location}};
}

void from_json(const nlohmann::json& j, ManualSourceOverride& source) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The value is not an object.");
    }
    source = ManualSourceOverride(json::required<std::string>(j, "bundleID"),
                                  json::required<ManualSourceKind>(j, "kind"),
                                  json::required<std::string>(j, "location"));
}

void to_json(nlohmann::json& j, const KnownAttention& known) {
    j = nlohmann::json{{"attention", std::string(rawValue(known.attention))},
                       {"version", known.version},
                       {"openedInstaller", known.openedInstaller}};
    json::setOptional(j, "bundleMark", known.bundleMark);
}

void from_json(const nlohmann::json& j, KnownAttention& known) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The value is not an object.");
    }
    known.attention = json::required<UpdateAttention>(j, "attention");
    known.version = json::required<std::string>(j, "version");
    known.openedInstaller = json::optionalStrict<bool>(j, "openedInstaller").value_or(false);
    known.bundleMark = json::optionalStrict<std::string>(j, "bundleMark");
}

}  // namespace quellmark
