#include "QuellmarkCore/models/HomebrewLibraryModel.hpp"

#include "QuellmarkCore/models/HomebrewHandoff.hpp"

namespace quellmark {

bool HomebrewLibraryModel::waits(const HomebrewPackage& package) const {
    if (!package.needsUpdate()) {
        return false;
    }
    const auto id = package.id();
    return !ignored.contains(id) && !withheld.contains(id);
}

std::vector<HomebrewPackage> HomebrewLibraryModel::waiting() const {
    std::vector<HomebrewPackage> list;
    for (const auto& package : packages) {
        if (waits(package)) {
            list.push_back(package);
        }
    }
    return list;
}

HomebrewLibraryModel::Ids HomebrewLibraryModel::handedPackageIDs(
    const std::vector<AvailableUpdate>& rows) const {
    Ids ids;
    for (const auto& row : rows) {
        if (!LibraryUpdatePresentation::routesThroughHomebrew(row, packages)) {
            continue;
        }
        const auto handoff = LibraryUpdatePresentation::homebrewHandoff(row, packages);
        if (const auto* package = handoff.package()) {
            ids.insert(package->id());
        }
    }
    return ids;
}

std::vector<HomebrewPackage> HomebrewLibraryModel::outdatedWithoutAppRow(
    const std::vector<AvailableUpdate>& rows) const {
    const auto handed = handedPackageIDs(rows);
    auto list = waiting();
    std::erase_if(list, [&](const HomebrewPackage& package) { return handed.contains(package.id()); });
    return list;
}

}  // namespace quellmark
