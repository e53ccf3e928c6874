// Version pins: whether a pin holds an offer back, the scopes a pin may take, its texts, and the
// record's reading and writing of an application's pin.

#include <fmt/format.h>

#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

bool isOlder(std::string_view a, std::string_view than) {
    return AppVersion::compare(a, than) == ComparisonResult::ascending;
}

}  // namespace

VersionPin VersionPin::made(std::string version, Scope scope,
                            std::optional<std::string_view> reason) {
    return VersionPin{std::move(version), scope, cleaned(reason), std::nullopt};
}

std::optional<std::string> VersionPin::cleaned(std::optional<std::string_view> note) {
    if (!note) {
        return std::nullopt;
    }
    // One line: every line break (a CR LF pair counting once) becomes a space.
    std::vector<char32_t> points;
    char32_t previous = 0;
    for (const char32_t point : unicode::codePoints(*note)) {
        if (!(previous == U'\r' && point == U'\n')) {
            points.push_back(unicode::isNewline(point) ? U' ' : point);
        }
        previous = point;
    }
    const std::string oneLine = unicode::fromCodePoints(points);
    const std::string trimmed = unicode::trimWhitespace(oneLine);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return unicode::prefixCharacters(trimmed, reasonLimit);
}

std::optional<std::string> VersionPin::lineLabel(std::string_view version) {
    const std::string trimmed = unicode::trimWhitespace(version);
    const auto major = AppVersion::majorComponent(trimmed);
    if (!major) {
        return std::nullopt;
    }
    const std::string prefix = std::to_string(*major) + ".";
    if (!trimmed.starts_with(prefix) || trimmed.size() <= prefix.size()) {
        return std::nullopt;
    }
    return std::to_string(*major) + ".x";
}

std::vector<VersionPin::Scope> VersionPin::scopes(const InstalledApp& app,
                                                  const AvailableUpdate* update,
                                                  std::optional<std::string_view> selfBundleID) {
    if (selfBundleID && (*selfBundleID == app.bundleID || *selfBundleID == app.id)) {
        return {};
    }
    if (unicode::trimWhitespace(app.shortVersion).empty()) {
        return {};
    }
    if (!lineLabel(app.shortVersion) ||
        SupportedAppCatalog::isReadByBuildLabel(app.bundleID, app.buildVersion)) {
        return {Scope::exact};
    }
    if (update && (!update->majorNumbers() || VersionJump::isImplausible(*update))) {
        return {Scope::exact};
    }
    return {Scope::exact, Scope::line};
}

std::vector<VersionPin::Scope> VersionPin::scopes(const HomebrewPackage& package) {
    if (package.installedVersions.empty()) {
        return {};
    }
    const std::string& current = package.installedVersions.back();
    if (unicode::trimWhitespace(current).empty()) {
        return {};
    }
    if (package.kind == HomebrewPackage::Kind::formula || !lineLabel(current)) {
        return {Scope::exact};
    }
    if (package.needsUpdate()) {
        const std::string offered = package.displayAvailableVersion();
        if (!lineLabel(offered) || VersionJump::isImplausible(current, offered)) {
            return {Scope::exact};
        }
    }
    return {Scope::exact, Scope::line};
}

std::optional<std::int64_t> VersionPin::major() const {
    return AppVersion::majorComponent(version);
}

bool VersionPin::holds(std::string_view installed, std::string_view offered) const {
    if (scope == Scope::exact) {
        // Below the pin, offers up to the pin are let through; once there, everything is held.
        return !isOlder(installed, version) || AppVersion::isNewer(offered, version);
    }
    const auto pinned = major();
    if (!pinned || !lineLabel(offered) || VersionJump::isImplausible(installed, offered)) {
        return true;
    }
    const auto offeredMajor = AppVersion::majorComponent(offered);
    return !offeredMajor || *pinned < *offeredMajor;
}

bool VersionPin::holds(const AvailableUpdate& update) const {
    if (scope == Scope::exact) {
        return holds(update.app.shortVersion, update.release.latestVersion);
    }
    const auto pinned = major();
    if (!pinned || VersionJump::isImplausible(update)) {
        return true;
    }
    const auto numbers = update.majorNumbers();
    return !numbers || *pinned < numbers->offered;
}

VersionPin VersionPin::moved(std::string to) const {
    if (scope == Scope::line && !lineLabel(to)) {
        return *this;
    }
    return VersionPin{std::move(to), scope, reason, version};
}

std::optional<std::string> VersionPin::lineName() const {
    if (scope != Scope::line) {
        return std::nullopt;
    }
    if (auto label = lineLabel(version)) {
        return label;
    }
    if (const auto number = major()) {
        return std::to_string(*number) + ".x";
    }
    return std::nullopt;
}

std::string VersionPin::label() const {
    if (const auto name = lineName()) {
        return fmt::format(fmt::runtime(tr("Pinned to {}")), *name);
    }
    return fmt::format(fmt::runtime(tr("Pinned at {}")), version);
}

std::string VersionPin::pinnedInHomebrew() {
    return tr("Pinned in Homebrew");
}

std::string VersionPin::rowLine(std::optional<std::string_view> holdingBack) const {
    static constexpr std::string_view kSeparator = " \u00B7 ";
    std::string line = label();
    if (reason) {
        line += kSeparator;
        line += *reason;
    }
    if (holdingBack && !holdingBack->empty()) {
        line += kSeparator;
        line += fmt::format(fmt::runtime(tr("Holding back {}")), *holdingBack);
    }
    return line;
}

// --- The record's pins ---

std::optional<std::string> UpdatePreferences::legacyPinKey(const InstalledApp& app) {
    if (!app.homebrewToken || app.homebrewToken->empty()) {
        return std::nullopt;
    }
    return "cask:" + *app.homebrewToken;
}

std::optional<VersionPin> UpdatePreferences::pin(const InstalledApp& app) const {
    if (const auto found = versionPins.find(app.id); found != versionPins.end()) {
        return found->second;
    }
    if (const auto key = legacyPinKey(app)) {
        if (const auto found = versionPins.find(*key); found != versionPins.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

std::optional<VersionPin> UpdatePreferences::pinHolding(const AvailableUpdate& update) const {
    auto held = pin(update.app);
    if (held && held->holds(update)) {
        return held;
    }
    return std::nullopt;
}

void UpdatePreferences::storePin(const std::optional<VersionPin>& next, const InstalledApp& app) {
    if (const auto key = legacyPinKey(app)) {
        versionPins.erase(*key);
    }
    if (next) {
        versionPins.insert_or_assign(app.id, *next);
    } else {
        versionPins.erase(app.id);
    }
}

void UpdatePreferences::setPin(const std::optional<VersionPin>& next, const InstalledApp& app) {
    storePin(next, app);
}

void UpdatePreferences::setPinReason(std::optional<std::string_view> note,
                                     const InstalledApp& app) {
    auto current = pin(app);
    if (!current) {
        return;
    }
    current->reason = VersionPin::cleaned(note);
    storePin(current, app);
}

void UpdatePreferences::settleUpdateOnce(const AvailableUpdate& update,
                                         std::optional<std::string_view> landed) {
    const auto current = pin(update.app);
    if (!current) {
        return;
    }
    const std::string next = landed && !unicode::trimWhitespace(*landed).empty()
                                 ? std::string(*landed)
                                 : update.release.latestVersion;
    if (!AppVersion::isNewer(next, current->version)) {
        return;
    }
    storePin(current->moved(next), update.app);
}

void UpdatePreferences::restorePin(std::string_view undoneVersion, const InstalledApp& app) {
    const auto current = pin(app);
    if (!current || !current->movedFrom ||
        AppVersion::compare(current->version, undoneVersion) != ComparisonResult::same) {
        return;
    }
    storePin(VersionPin{*current->movedFrom, current->scope, current->reason, std::nullopt}, app);
}

// --- Homebrew packages' pins ---

namespace {

std::string fullNameKey(const HomebrewPackage& package) {
    return package.id();
}

}  // namespace

std::string UpdatePreferences::pinKey(const HomebrewPackage& package) {
    std::string key(HomebrewPackage::rawValue(package.kind));
    key += ':';
    key += package.name;
    return key;
}

std::optional<VersionPin> UpdatePreferences::ownPin(const HomebrewPackage& package) const {
    for (const auto& key : {pinKey(package), fullNameKey(package)}) {
        if (const auto found = versionPins.find(key); found != versionPins.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

std::optional<VersionPin> UpdatePreferences::pin(const HomebrewPackage& package,
                                                 const InstalledApp* owner) const {
    if (owner) {
        if (auto owned = pin(*owner)) {
            return owned;
        }
    }
    if (auto own = ownPin(package)) {
        return own;
    }
    if (package.isPinned) {
        return VersionPin::made(package.currentVersion(), VersionPin::Scope::exact,
                                VersionPin::pinnedInHomebrew());
    }
    return std::nullopt;
}

std::optional<VersionPin> UpdatePreferences::pinHolding(const HomebrewPackage& package,
                                                        const InstalledApp* owner) const {
    auto held = pin(package, owner);
    if (!held) {
        return std::nullopt;
    }
    if (package.isPinned ||
        held->holds(package.currentVersion(), package.displayAvailableVersion())) {
        return held;
    }
    return std::nullopt;
}

std::map<std::string, InstalledApp, std::less<>> UpdatePreferences::pinOwners(
    const std::vector<HomebrewPackage>& packages, const std::vector<InstalledApp>& apps) const {
    std::map<std::string, InstalledApp, std::less<>> owners;
    if (versionPins.empty()) {
        return owners;
    }
    std::vector<const InstalledApp*> pinned;
    for (const auto& app : apps) {
        if (pin(app)) {
            pinned.push_back(&app);
        }
    }
    if (pinned.empty()) {
        return owners;
    }
    const LibraryUpdatePresentation::InstalledCasks casks(packages);
    for (const auto* app : pinned) {
        const auto package = app->homebrewToken ? casks.cask(*app->homebrewToken)
                                                : HomebrewUnadopt::packageCask(*app, packages);
        if (package) {
            owners.try_emplace(fullNameKey(*package), *app);
        }
    }
    return owners;
}

void UpdatePreferences::setPin(const std::optional<VersionPin>& next,
                               const HomebrewPackage& package, const InstalledApp* owner) {
    if (owner) {
        storePin(next, *owner);
        if (!next) {
            versionPins.erase(fullNameKey(package));
            versionPins.erase(pinKey(package));
        }
        return;
    }
    versionPins.erase(fullNameKey(package));
    if (next) {
        versionPins.insert_or_assign(pinKey(package), *next);
    } else {
        versionPins.erase(pinKey(package));
    }
}

}  // namespace quellmark
