#include "QuellmarkCore/homebrew/PackageFromPayload.hpp"

#include <algorithm>
#include <utility>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/models/GeckoBuildID.hpp"
#include "QuellmarkCore/models/MozillaChannel.hpp"
#include "QuellmarkCore/models/MozillaLocale.hpp"
#include "QuellmarkCore/models/PackageReceiptVersion.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

// The lists of all artifacts of a cask, each concatenated in artifact order.
struct PayloadArtifactLists {
    bool hasAppArtifact = false;
    bool anyInstallsPackage = false;
    bool anyNeedsAdministrator = false;
    std::optional<std::string> manualInstaller;
    std::vector<std::string> pkgutilPatterns;
    std::vector<std::string> quitIDs;
    std::vector<std::string> shippedApps;
    std::vector<std::string> identifiers;

    explicit PayloadArtifactLists(const InfoPayload::Cask& cask) {
        if (!cask.artifacts) {
            return;
        }
        for (const auto& artifact : *cask.artifacts) {
            hasAppArtifact = hasAppArtifact || !artifact.apps.empty();
            anyInstallsPackage = anyInstallsPackage || artifact.installsPackage;
            anyNeedsAdministrator = anyNeedsAdministrator || artifact.needsAdministrator;
            if (!manualInstaller && artifact.manualInstaller) {
                manualInstaller = artifact.manualInstaller;
            }
            const auto append = [](std::vector<std::string>& to,
                                   const std::vector<std::string>& from) {
                to.insert(to.end(), from.begin(), from.end());
            };
            append(pkgutilPatterns, artifact.pkgutilPatterns);
            append(quitIDs, artifact.quitIDs);
            append(shippedApps, artifact.shippedApps);
            append(identifiers, artifact.identifiers);
        }
    }
};

bool payloadContains(const std::vector<fs::path>& list, const fs::path& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

HomebrewPackage PackageFromPayload::formula(const InfoPayload::Formula& formula,
                                            std::optional<bool> bottleAvailable) {
    HomebrewPackage package;
    package.kind = HomebrewPackage::Kind::formula;
    package.name = formula.name;
    package.fullName = formula.fullName;
    package.tap = formula.tap.value_or("");
    if (formula.installed) {
        for (const auto& receipt : *formula.installed) {
            package.installedVersions.push_back(receipt.version);
            package.installedOnRequest =
                package.installedOnRequest || receipt.installedOnRequest == true;
        }
    }
    package.availableVersion = formula.packageVersion();
    package.isOutdated = formula.outdated.value_or(false);
    package.isPinned = formula.pinned.value_or(false);
    package.isDisabled = formula.disabled.value_or(false);
    package.packageDescription = formula.desc;
    package.homepage = formula.homepage;
    package.dependencies = formula.dependencies;
    package.appPaths = std::vector<std::string>{};
    package.hasService = formula.service.has_value();
    package.isDeprecated = formula.deprecated;
    package.bottleAvailable = bottleAvailable;
    return package;
}

bool PackageFromPayload::caskIsOutdated(const InfoPayload::Cask& cask) {
    if (cask.outdated == true) {
        return true;
    }
    const std::string latest = cask.version.value_or("");
    const std::vector<std::string> installed =
        cask.installed ? cask.installed->values : std::vector<std::string>{};
    if (installed.empty() || !AppVersion::isComparable(latest)) {
        return false;
    }
    return std::all_of(installed.begin(), installed.end(), [&latest](const std::string& version) {
        return AppVersion::isComparable(version) &&
               AppVersion::compareCaskVersions(latest, version) == ComparisonResult::descending;
    });
}

HomebrewPackage PackageFromPayload::cask(const InfoPayload::Cask& cask, const Readers& readers,
                                         const CaskOnDisk::IdentityRules& rules) {
    HomebrewPackage package;
    package.kind = HomebrewPackage::Kind::cask;
    package.name = cask.token;
    package.fullName = cask.fullToken;
    package.tap = cask.tap.value_or("");
    const std::string latest = cask.version.value_or("");
    package.installedVersions =
        cask.installed ? cask.installed->values : std::vector<std::string>{};
    package.availableVersion = latest;
    package.isOutdated = caskIsOutdated(cask);
    package.isPinned = cask.pinned.value_or(false);
    package.isDisabled = cask.disabled.value_or(false);
    package.installedOnRequest = true;

    const PayloadArtifactLists lists(cask);
    const auto entries = HomebrewInventory::appsToRead(cask);
    const bool packageOnly = !lists.hasAppArtifact && lists.anyInstallsPackage;

    bool separateProduct = false;
    if (rules.hasSeparateProducts) {
        separateProduct =
            std::any_of(lists.identifiers.begin(), lists.identifiers.end(),
                        [&rules](const std::string& id) { return rules.hasSeparateProducts(id); });
    }

    // Where installer packages put the app; a cask with separate products keeps only the
    // copies that are its own product.
    std::vector<fs::path> rawReceipts;
    std::vector<fs::path> keptReceipts;
    if (packageOnly && readers.receiptApps) {
        for (const auto& pattern : lists.pkgutilPatterns) {
            const auto found = readers.receiptApps(pattern);
            rawReceipts.insert(rawReceipts.end(), found.begin(), found.end());
        }
        if (!separateProduct) {
            keptReceipts = rawReceipts;
        } else if (readers.bundleIdentifierOnDisk) {
            for (const auto& location : rawReceipts) {
                const auto identifier = readers.bundleIdentifierOnDisk(location);
                if (!identifier) {
                    continue;
                }
                const auto lowered = unicode::lowercased(*identifier);
                const bool ours = std::any_of(lists.identifiers.begin(), lists.identifiers.end(),
                                              [&lowered](const std::string& id) {
                                                  return unicode::lowercased(id) == lowered;
                                              });
                const bool another =
                    rules.anotherProduct && rules.anotherProduct(lists.identifiers, *identifier);
                if (ours && !another) {
                    keptReceipts.push_back(location);
                }
            }
        }
    }

    std::vector<fs::path> candidates = keptReceipts;
    for (const auto& location : HomebrewInventory::appLocations(entries)) {
        if (!payloadContains(keptReceipts, location)) {
            candidates.push_back(location);
        }
    }
    const auto named = HomebrewInventory::namedLocations(entries);

    if (package.isOutdated && (lists.hasAppArtifact || packageOnly)) {
        const bool present =
            std::any_of(candidates.begin(), candidates.end(), [&readers](const fs::path& url) {
                return (readers.appExists && readers.appExists(url)) ||
                       (readers.bundleVersionsOnDisk && readers.bundleVersionsOnDisk(url));
            });
        if (present) {
            package.appOnDisk = HomebrewPackage::AppOnDisk::present;
        } else {
            std::vector<fs::path> expected = keptReceipts.empty() ? rawReceipts : keptReceipts;
            expected.insert(expected.end(), named.begin(), named.end());
            if (!expected.empty()) {
                package.appOnDisk = HomebrewPackage::AppOnDisk::missing;
            } else if (packageOnly) {
                package.appOnDisk = HomebrewPackage::AppOnDisk::unlocated;
            }
        }
    }
    const bool judged =
        package.isOutdated && package.appOnDisk != HomebrewPackage::AppOnDisk::missing;
    if (judged) {
        package.currentOnDisk = CaskOnDisk::currentOnDisk(
            latest, candidates, readers.bundleVersionsOnDisk, readers.bundleIdentifierOnDisk,
            readers.buildIDOnDisk, readers.recordedVersionOnDisk);
    }

    bool ownedByAnother = false;
    if (lists.hasAppArtifact && readers.ownedByAnotherUser) {
        for (const auto& location : named.empty() ? candidates : named) {
            if (const auto owned = readers.ownedByAnotherUser(location)) {
                ownedByAnother = *owned;
                break;
            }
        }
    }
    if (ownedByAnother) {
        package.needsAdministrator = true;
    } else if (cask.artifacts) {
        package.needsAdministrator = lists.anyNeedsAdministrator;
    }

    package.packageDescription = cask.desc;
    package.homepage = cask.homepage;
    std::vector<std::string> dependencies;
    if (cask.dependsOn) {
        if (cask.dependsOn->formula) {
            dependencies = *cask.dependsOn->formula;
        }
        if (cask.dependsOn->cask) {
            for (const auto& dependency : *cask.dependsOn->cask) {
                dependencies.push_back("cask:" + dependency);
            }
        }
    }
    package.dependencies = std::move(dependencies);
    std::vector<std::string> appPaths;
    for (const auto& location : candidates) {
        appPaths.push_back(location.string());
    }
    package.appPaths = std::move(appPaths);
    package.hasService = false;
    package.isDeprecated = cask.deprecated;
    package.downloadURL = cask.url;
    if (cask.sha256 && *cask.sha256 != "no_check") {
        package.sha256 = cask.sha256;
    }
    package.installsPackage = packageOnly;
    package.manualInstaller = lists.manualInstaller;

    if (judged) {
        package.otherChannelOnDisk = CaskOnDisk::otherChannelOnDisk(
            cask.token, candidates, readers.bundleIdentifierOnDisk, readers.channelOnDisk, rules);
        if (!package.currentOnDisk && !package.installedVersions.empty()) {
            package.versionOnDisk = CaskOnDisk::versionOnDisk(
                package.installedVersions, candidates, readers.bundleVersionsOnDisk,
                readers.bundleIdentifierOnDisk, readers.recordedVersionOnDisk);
        }
        if (cask.languages && !cask.languages->values.empty()) {
            package.language = CaskOnDisk::languageOnDisk(
                candidates, readers.bundleIdentifierOnDisk, readers.languageOnDisk);
        }
        package.otherAppOnDisk =
            CaskOnDisk::otherAppOnDisk(lists.quitIDs, candidates, readers.bundleIdentifierOnDisk,
                                       lists.identifiers, lists.shippedApps, rules);
    }
    return package;
}

std::vector<HomebrewPackage> PackageFromPayload::packages(
    std::string_view infoJSON, const std::optional<fs::path>& executable,
    const std::optional<std::string>& bottleTag, const Readers& readers,
    const CaskOnDisk::IdentityRules& rules) {
    const auto payload = InfoPayload::decode(infoJSON);
    const auto tag = bottleTag ? bottleTag : currentBottleTag();
    std::vector<std::pair<std::string, HomebrewPackage>> keyed;
    keyed.reserve(payload.formulae.size() + payload.casks.size());
    const auto add = [&keyed](HomebrewPackage package) {
        auto key = unicode::precomposed(package.id());
        keyed.emplace_back(std::move(key), std::move(package));
    };
    for (const auto& formula : payload.formulae) {
        add(PackageFromPayload::formula(formula, formula.compatibleBottle(tag, executable)));
    }
    for (const auto& entry : payload.casks) {
        add(PackageFromPayload::cask(entry, readers, rules));
    }
    // UTF-8 byte order is scalar order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HomebrewPackage> packages;
    packages.reserve(keyed.size());
    for (auto& [key, package] : keyed) {
        packages.push_back(std::move(package));
    }
    return packages;
}

HomebrewInventory PackageFromPayload::inventory(std::string_view infoJSON, Date capturedAt,
                                                const std::optional<fs::path>& executable,
                                                const std::optional<std::string>& bottleTag,
                                                const Readers& readers,
                                                const CaskOnDisk::IdentityRules& rules) {
    return HomebrewInventory(capturedAt, executable,
                             packages(infoJSON, executable, bottleTag, readers, rules));
}

PackageFromPayload::Readers PackageFromPayload::liveReaders(
    const HomebrewInventory::BundleVersionRules& rules, const MacTools& tools) {
    Readers readers;
    readers.bundleVersionsOnDisk = [rules](const fs::path& bundle) {
        return HomebrewInventory::bundleVersions(bundle, rules);
    };
    readers.bundleIdentifierOnDisk = [](const fs::path& bundle) {
        return HomebrewInventory::bundleIdentifier(bundle);
    };
    readers.buildIDOnDisk = [](const fs::path& bundle) { return GeckoBuildID::read(bundle); };
    readers.channelOnDisk = [](const fs::path& bundle) { return MozillaChannel::declared(bundle); };
    readers.languageOnDisk = [](const fs::path& bundle) { return MozillaLocale::declared(bundle); };
    readers.recordedVersionOnDisk = [rules](const fs::path& bundle) {
        return HomebrewInventory::recordedVersion(bundle, PackageReceiptVersion::receiptsFolder(),
                                                  paths::rooted("/"), rules);
    };
    readers.appExists = [](const fs::path& path) {
        std::error_code error;
        return fs::exists(path, error);
    };
    readers.receiptApps = [tools](std::string_view pattern) {
        return HomebrewInventory::receiptApps(pattern, tools);
    };
    readers.ownedByAnotherUser = [](const fs::path& path) {
        return HomebrewInventory::ownedByAnotherUser(path);
    };
    return readers;
}

}  // namespace quellmark
