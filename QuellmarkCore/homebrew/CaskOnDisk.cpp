#include "QuellmarkCore/homebrew/CaskOnDisk.hpp"

#include <algorithm>
#include <utility>

#include "QuellmarkCore/models/DateStamp.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/models/MozillaLocale.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

bool onDiskAllDigits(std::string_view text, std::size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// For listed apps whose short version carries components in front of the published one
// ("1.68.1.120" for "68.1.120"), the version without them; a version that would be left with a
// single part stays whole.
std::string onDiskComparable(const std::string& reported,
                             const std::optional<std::string>& identifier) {
    if (!identifier) {
        return reported;
    }
    const auto& table = SupportedAppCatalog::builtIn().leadingComponentsToDrop;
    const auto found = table.find(unicode::lowercased(*identifier));
    if (found == table.end()) {
        return reported;
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = reported.find('.', start);
        parts.push_back(std::string_view(reported).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    const std::size_t drop = found->second;
    if (drop + 1 >= parts.size()) {
        return reported;
    }
    std::string comparable;
    for (std::size_t i = drop; i < parts.size(); ++i) {
        if (i > drop) {
            comparable += '.';
        }
        comparable += parts[i];
    }
    return comparable;
}

// The copy is current although its versions compare the same as the cask's.
bool onDiskCurrentAtEqualVersions(const CaskOnDisk::ComparableCopy& copy,
                                  const std::string& published,
                                  const std::optional<std::string>& caskBuild,
                                  const CaskOnDisk::TextReader& buildIDOnDisk) {
    std::string onDiskBuild = copy.onDisk.build.value_or("");
    // A Mozilla-family cask names its 14-digit build ID; so does the copy's application.ini.
    if (caskBuild && onDiskAllDigits(unicode::trimWhitespace(*caskBuild), 14) && buildIDOnDisk) {
        if (const auto buildID = buildIDOnDisk(copy.url);
            buildID && onDiskAllDigits(*buildID, 14)) {
            onDiskBuild = *buildID;
        }
    }
    if (onDiskBuild.empty()) {
        return true;
    }
    const std::string cask = caskBuild ? published + "," + *caskBuild : published;
    const std::string disk = copy.comparable + "," + onDiskBuild;
    return AppVersion::compareCaskVersions(cask, disk) != ComparisonResult::descending;
}

// The copy's version looks older, but its build may show it is not.
bool onDiskCurrentWhenOlderLooking(const CaskOnDisk::ComparableCopy& copy,
                                   const std::string& mainVersion, const std::string& published,
                                   const std::optional<std::string>& caskBuild) {
    const std::string build = copy.onDisk.build.value_or("");
    if (!caskBuild && AppVersion::isPackagingRevision(published, copy.comparable, build)) {
        return true;
    }
    if (!copy.onDisk.build) {
        return false;
    }
    if (VersionVerdicts::namesInstalledBuild(mainVersion, copy.reported, build)) {
        return true;
    }
    if (!caskBuild) {
        const auto publishedFirst = AppVersion::firstNumber(published);
        const auto buildFirst = AppVersion::firstNumber(build);
        if (publishedFirst && DateStamp::isDate(*publishedFirst) &&
            AppVersion::isComparable(copy.comparable) &&
            !DateStamp::writtenAsDate(copy.comparable) && buildFirst &&
            DateStamp::isDate(*buildFirst)) {
            return DateStamp::compare(published, build) != ComparisonResult::descending;
        }
    }
    if (const auto numbers = AppVersion::installedBuildNumbers(published, copy.comparable, build)) {
        return AppVersion::compare(numbers->released, numbers->installed) !=
               ComparisonResult::descending;
    }
    const std::string prefix = copy.onDisk.shortVersion + ".";
    if (build.starts_with(prefix) && std::all_of(build.begin(), build.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.';
        })) {
        return AppVersion::compare(build, published) != ComparisonResult::ascending;
    }
    return false;
}

// The identifier of the first location that has one.
std::optional<std::string> onDiskFirstIdentifier(const std::vector<fs::path>& locations,
                                                 const CaskOnDisk::TextReader& identifierOf,
                                                 fs::path& where) {
    if (!identifierOf) {
        return std::nullopt;
    }
    for (const auto& location : locations) {
        if (auto identifier = identifierOf(location)) {
            where = location;
            return identifier;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<CaskOnDisk::ComparableCopy> CaskOnDisk::comparableCopy(
    const std::vector<fs::path>& locations, const VersionsReader& bundleVersionsOnDisk,
    const TextReader& bundleIdentifierOnDisk, const TextReader& recordedVersionOnDisk) {
    if (!bundleVersionsOnDisk) {
        return std::nullopt;
    }
    for (const auto& location : locations) {
        auto versions = bundleVersionsOnDisk(location);
        if (!versions) {
            continue;
        }
        std::optional<std::string> recorded =
            recordedVersionOnDisk ? recordedVersionOnDisk(location) : std::nullopt;
        std::string reported = recorded ? std::move(*recorded) : versions->shortVersion;
        auto identifier = bundleIdentifierOnDisk ? bundleIdentifierOnDisk(location) : std::nullopt;
        std::string comparable = onDiskComparable(reported, identifier);
        if (AppVersion::isComparable(comparable)) {
            return ComparableCopy{location, std::move(*versions), std::move(reported),
                                  std::move(comparable), std::move(identifier)};
        }
    }
    return std::nullopt;
}

std::optional<std::string> CaskOnDisk::currentOnDisk(std::string_view available,
                                                     const std::vector<fs::path>& locations,
                                                     const VersionsReader& bundleVersionsOnDisk,
                                                     const TextReader& bundleIdentifierOnDisk,
                                                     const TextReader& buildIDOnDisk,
                                                     const TextReader& recordedVersionOnDisk) {
    // "<version>,<build>" split once; empty parts dropped.
    std::vector<std::string> parts;
    const auto comma = available.find(',');
    for (const auto part :
         {available.substr(0, comma),
          comma == std::string_view::npos ? std::string_view{} : available.substr(comma + 1)}) {
        if (!part.empty()) {
            parts.emplace_back(part);
        }
    }
    const std::string mainVersion = parts.empty() ? std::string(available) : parts[0];
    const std::optional<std::string> caskBuild =
        parts.size() == 2 ? std::optional(parts[1]) : std::nullopt;
    if (!AppVersion::isComparable(mainVersion)) {
        return std::nullopt;
    }
    const auto copy = comparableCopy(locations, bundleVersionsOnDisk, bundleIdentifierOnDisk,
                                     recordedVersionOnDisk);
    if (!copy) {
        return std::nullopt;
    }
    const std::string published =
        copy->identifier
            ? SupportedAppCatalog::comparablePublishedVersion(*copy->identifier, mainVersion)
            : mainVersion;
    const auto order = AppVersion::compare(
        copy->comparable,
        copy->onDisk.build ? std::optional<std::string_view>(*copy->onDisk.build) : std::nullopt,
        published, caskBuild ? std::optional<std::string_view>(*caskBuild) : std::nullopt);
    bool current = false;
    switch (order) {
        case ComparisonResult::descending:
            current = true;
            break;
        case ComparisonResult::same:
            current = onDiskCurrentAtEqualVersions(*copy, published, caskBuild, buildIDOnDisk);
            break;
        case ComparisonResult::ascending:
            current = onDiskCurrentWhenOlderLooking(*copy, mainVersion, published, caskBuild);
            break;
    }
    return current ? std::optional(copy->reported) : std::nullopt;
}

std::optional<std::string> CaskOnDisk::versionOnDisk(const std::vector<std::string>& records,
                                                     const std::vector<fs::path>& locations,
                                                     const VersionsReader& bundleVersionsOnDisk,
                                                     const TextReader& bundleIdentifierOnDisk,
                                                     const TextReader& recordedVersionOnDisk) {
    if (!std::all_of(records.begin(), records.end(),
                     [](const std::string& record) { return AppVersion::isComparable(record); })) {
        return std::nullopt;
    }
    const auto copy = comparableCopy(locations, bundleVersionsOnDisk, bundleIdentifierOnDisk,
                                     recordedVersionOnDisk);
    if (!copy) {
        return std::nullopt;
    }
    const bool newerThanAll =
        std::all_of(records.begin(), records.end(), [&copy](const std::string& record) {
            return AppVersion::compareCaskVersions(copy->comparable, record) ==
                   ComparisonResult::descending;
        });
    return newerThanAll ? std::optional(copy->reported) : std::nullopt;
}

std::optional<std::string> CaskOnDisk::languageOnDisk(const std::vector<fs::path>& locations,
                                                      const TextReader& bundleIdentifierOnDisk,
                                                      const TextReader& languageOnDisk) {
    fs::path where;
    if (!onDiskFirstIdentifier(locations, bundleIdentifierOnDisk, where) || !languageOnDisk) {
        return std::nullopt;
    }
    const auto declared = languageOnDisk(where);
    return declared ? MozillaLocale::homebrewLanguage(*declared) : std::nullopt;
}

std::optional<std::string> CaskOnDisk::otherChannelOnDisk(std::string_view token,
                                                          const std::vector<fs::path>& locations,
                                                          const TextReader& bundleIdentifierOnDisk,
                                                          const TextReader& channelOnDisk,
                                                          const IdentityRules& rules) {
    fs::path where;
    const auto identifier = onDiskFirstIdentifier(locations, bundleIdentifierOnDisk, where);
    if (!identifier || !rules.mozillaChannel) {
        return std::nullopt;
    }
    const auto product = rules.mozillaChannel(*identifier, where, channelOnDisk);
    if (!product) {
        return std::nullopt;
    }
    const auto channelToken =
        rules.mozillaToken ? rules.mozillaToken(product->base, product->channel) : std::nullopt;
    if (channelToken && unicode::lowercased(*channelToken) == unicode::lowercased(token)) {
        return std::nullopt;
    }
    return product->channel;
}

std::optional<std::string> CaskOnDisk::otherAppOnDisk(const std::vector<std::string>& quitIDs,
                                                      const std::vector<fs::path>& locations,
                                                      const TextReader& bundleIdentifierOnDisk,
                                                      const std::vector<std::string>& identifiers,
                                                      const std::vector<std::string>& shippedApps,
                                                      const IdentityRules& rules) {
    const auto ownApps = rules.ownApps ? rules.ownApps(identifiers, shippedApps)
                                       : std::vector<IdentityRules::OwnApp>{};
    if (quitIDs.empty() && ownApps.empty()) {
        return std::nullopt;
    }
    fs::path where;
    const auto found = onDiskFirstIdentifier(locations, bundleIdentifierOnDisk, where);
    if (!found) {
        return std::nullopt;
    }
    std::vector<std::string> named = quitIDs;
    named.insert(named.end(), identifiers.begin(), identifiers.end());
    if (rules.anotherProduct && rules.anotherProduct(named, *found)) {
        return found;
    }
    if (rules.quitsAnotherApp && rules.quitsAnotherApp(quitIDs, *found)) {
        return found;
    }
    if (ownApps.empty() || found->find('.') == std::string::npos) {
        return std::nullopt;
    }
    // A cask that ships apps it does not name cannot tell its own from another.
    for (const auto& shipped : shippedApps) {
        const bool own = std::any_of(ownApps.begin(), ownApps.end(),
                                     [&](const auto& app) { return app.file == shipped; });
        if (!own) {
            return std::nullopt;
        }
    }
    const std::string file = where.filename().string();
    for (const auto& app : ownApps) {
        if (unicode::equalsIgnoringCase(app.identifier, *found)) {
            return std::nullopt;
        }
        if (app.file == file && !IdentifierChange::namesProduct(*found, app.identifier)) {
            return std::nullopt;
        }
    }
    return found;
}

}  // namespace quellmark
