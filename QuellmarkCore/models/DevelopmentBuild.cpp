#include "QuellmarkCore/models/DevelopmentBuild.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

const std::string& DevelopmentBuild::requirement() {
    static const std::string text =
        "anchor apple generic and certificate leaf[field." + std::string(kDevelopmentMarker) + "]";
    return text;
}

bool DevelopmentBuild::isInBuildFolder(std::string_view path) {
    // Every scanned bundle is asked: an absolute path naming neither folder cannot be in one
    // (normalising only drops names), so it is answered without taking the path apart.
    if (path.starts_with('/') && path.find("DerivedData") == std::string_view::npos &&
        path.find("Build") == std::string_view::npos) {
        return false;
    }
    std::filesystem::path fsPath{std::string(path)};
    if (fsPath.is_relative()) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(fsPath, error);
        if (!error) {
            fsPath = std::move(absolute);
        }
    }
    std::vector<std::string> components;
    for (const auto& part : fsPath.lexically_normal().relative_path()) {
        if (!part.empty()) {
            components.push_back(part.string());
        }
    }
    if (!components.empty()) {
        components.pop_back();  // the bundle's own name
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i] == "DerivedData") {
            return true;
        }
        if (components[i] == "Build" && i + 1 < components.size() &&
            components[i + 1] == "Products") {
            return true;
        }
    }
    return false;
}

std::string DevelopmentBuild::rowLine() {
    return tr("Your own development build");
}

std::string DevelopmentBuild::explainer() {
    return tr("Your own development build. Quellmark leaves it alone.");
}

DevelopmentBuild::InstallRecords::InstallRecords()
    : lookup_([](std::string_view) { return false; }) {}

void DevelopmentBuild::InstallRecords::set(Lookup lookup) {
    std::lock_guard guard(lock_);
    lookup_ = std::move(lookup);
}

bool DevelopmentBuild::InstallRecords::contains(std::string_view bundleID) const {
    Lookup lookup;
    {
        std::lock_guard guard(lock_);
        lookup = lookup_;
    }
    // The lookup asks the history, so it runs without the lock held.
    return lookup ? lookup(bundleID) : false;
}

DevelopmentBuild::InstallRecords& DevelopmentBuild::quellmarkInstalls() {
    static InstallRecords records;
    return records;
}

}  // namespace quellmark
