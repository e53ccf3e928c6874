#include "QuellmarkCore/models/HomebrewPolicies.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

std::string_view HomebrewPackagePolicies::rawValue(HomebrewPackagePolicy policy) noexcept {
    switch (policy) {
        case HomebrewPackagePolicy::ask:
            return "ask";
        case HomebrewPackagePolicy::automatic:
            return "automatic";
        case HomebrewPackagePolicy::hold:
            return "hold";
    }
    return "ask";
}

std::optional<HomebrewPackagePolicy> HomebrewPackagePolicies::fromRawValue(std::string_view text) {
    for (const auto policy : allCases) {
        if (rawValue(policy) == text) {
            return policy;
        }
    }
    return std::nullopt;
}

std::string HomebrewPackagePolicies::title(HomebrewPackagePolicy policy) {
    switch (policy) {
        case HomebrewPackagePolicy::ask:
            return tr("Ask before updating");
        case HomebrewPackagePolicy::automatic:
            return tr("Update automatically");
        case HomebrewPackagePolicy::hold:
            return tr("Hold in Quellmark");
    }
    return tr("Ask before updating");
}

std::string HomebrewPackagePolicies::menuTitle(HomebrewPackagePolicy policy) {
    return fmt::format(fmt::runtime(tr("{0}\u2026")), title(policy));
}

std::string HomebrewPackagePolicies::key(const std::filesystem::path& executable,
                                         std::string_view packageID) {
    // "." and ".." components go, as they do when a file address is standardised; links stay.
    std::string path = std::filesystem::absolute(executable).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    path += '|';
    path += packageID;
    return path;
}

void to_json(nlohmann::json& j, HomebrewPackagePolicy policy) {
    j = std::string(HomebrewPackagePolicies::rawValue(policy));
}

void from_json(const nlohmann::json& j, HomebrewPackagePolicy& policy) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The package policy is not a text.",
                              std::string("found ") + j.type_name());
    }
    const auto decoded = HomebrewPackagePolicies::fromRawValue(j.get_ref<const std::string&>());
    if (!decoded) {
        throw JsonDecodeError({}, "The package policy is not known.", j.get<std::string>());
    }
    policy = *decoded;
}

HomebrewPolicyChange HomebrewPolicyChange::plan(
    HomebrewPackagePolicy policy, const std::vector<HomebrewPackage>& packages,
    const std::function<HomebrewPackagePolicy(const std::string& packageID)>& current,
    bool includingHeld) {
    HomebrewPolicyChange change;
    change.policy = policy;
    for (const auto& package : packages) {
        auto id = package.id();
        // Homebrew's own pin wins over any policy of this application.
        if (package.isPinned) {
            change.pinned.push_back(std::move(id));
            continue;
        }
        const auto present = current(id);
        if (present == policy) {
            change.unchanged.push_back(std::move(id));
        } else if (present == HomebrewPackagePolicy::hold && !includingHeld) {
            change.held.push_back(std::move(id));
        } else {
            change.changing.push_back(std::move(id));
        }
    }
    return change;
}

bool HomebrewPolicyChange::hasWork() const {
    return !changing.empty() || !held.empty();
}

std::map<std::string, HomebrewPackagePolicy> HomebrewPolicyChange::writes() const {
    std::map<std::string, HomebrewPackagePolicy> entries;
    for (const auto& id : changing) {
        entries.insert_or_assign(id, policy);
    }
    return entries;
}

std::string HomebrewPolicyChange::summary() const {
    std::vector<std::string> sentences;
    if (!changing.empty()) {
        sentences.push_back(
            fmt::format(fmt::runtime(tr("This changes {0}.")),
                        Copy::packages(static_cast<std::int64_t>(changing.size()))));
    } else if (!held.empty()) {
        sentences.push_back(tr("No package changes unless you include the held ones."));
    }
    std::vector<std::string> staying;
    const auto part = [&staying](std::string_view english, std::size_t count) {
        if (count > 0) {
            staying.push_back(fmt::format(fmt::runtime(tr(english)), count));
        }
    };
    part("held in Quellmark ({0})", held.size());
    part("pinned in Homebrew ({0})", pinned.size());
    part("already set ({0})", unchanged.size());
    if (!staying.empty()) {
        std::string list;
        for (const auto& piece : staying) {
            list += list.empty() ? piece : ", " + piece;
        }
        sentences.push_back(fmt::format(fmt::runtime(tr("Left as they are: {0}.")), list));
    }
    if (!held.empty()) {
        sentences.push_back(tr("Include Held changes the held ones too."));
    }
    std::string joined;
    for (const auto& sentence : sentences) {
        joined += joined.empty() ? sentence : " " + sentence;
    }
    return joined;
}

}  // namespace quellmark
