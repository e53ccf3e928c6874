#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"

#include "QuellmarkCore/scanning/resolver/IntegrityPolicy.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace quellmark {

std::vector<ResolverSources::Source> ResolverSources::ordered(
    Source manual, Source sparkle, Source devMate, Source microsoft, Source install4j, Source tauri,
    Source vscode, Source keystone, Source freeFeed, Source veskCatalog, Source electron,
    Source casks, Source github) {
    return {std::move(manual),    std::move(sparkle),     std::move(devMate),  std::move(microsoft),
            std::move(install4j), std::move(tauri),       std::move(vscode),   std::move(keystone),
            std::move(freeFeed),  std::move(veskCatalog), std::move(electron), std::move(casks),
            std::move(github)};
}

void UpdateResolver::ProvenanceBox::record(std::size_t position, std::string text) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(position, std::move(text));
}

std::optional<std::string> UpdateResolver::ProvenanceBox::value(std::size_t position) const {
    std::lock_guard lock(mutex_);
    if (auto found = values_.find(position); found != values_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::vector<std::string> UpdateResolver::absentPieces() const {
    // The parameter names of `ResolverSources::ordered`, by position.
    static constexpr std::array<std::string_view, 13> kSourceNames = {
        "manual",   "sparkle",  "devMate",     "microsoft", "install4j", "tauri", "vscode",
        "keystone", "freeFeed", "veskCatalog", "electron",  "casks",     "github"};
    std::vector<std::string> absent;
    if (sources.size() == kSourceNames.size()) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (!sources[i]) {
                absent.emplace_back(kSourceNames[i]);
            }
        }
    } else {
        absent.push_back(
            fmt::format("sources ({} of {} given)", sources.size(), kSourceNames.size()));
    }
    const auto note = [&absent](bool present, std::string_view name) {
        if (!present) {
            absent.emplace_back(name);
        }
    };
    note(store != nullptr, "store");
    note(!vendorPages.empty(), "vendorPages");
    note(static_cast<bool>(microsoftManaged), "microsoftManaged");
    note(static_cast<bool>(microsoftApplicationID), "microsoftApplicationID");
    note(static_cast<bool>(microsoftOffered), "microsoftOffered");
    note(static_cast<bool>(microsoftChannel), "microsoftChannel");
    note(static_cast<bool>(installedSignature), "installedSignature");
    note(static_cast<bool>(installedCopyRuns), "installedCopyRuns");
    note(static_cast<bool>(homebrewForAppsItDidNotInstall), "homebrewForAppsItDidNotInstall");
    note(static_cast<bool>(homebrewAppsOnlyThroughHomebrew), "homebrewAppsOnlyThroughHomebrew");
    note(vesk != nullptr, "vesk");
    note(static_cast<bool>(crowdVersionsShown), "crowdVersionsShown");
    note(static_cast<bool>(servedFileNames), "servedFileNames");
    note(appleSiliconFloors != nullptr, "appleSiliconFloors");
    note(stagedRolloutSightings != nullptr, "stagedRolloutSightings");
    return absent;
}

bool UpdateResolver::copyRuns(const InstalledApp& app) const {
    return installedCopyRuns ? installedCopyRuns(app) : true;
}

bool UpdateResolver::ownUpdaterCanReplaceCopy(const InstalledApp& app) const {
    if (ownUpdaterCanReplace) {
        return ownUpdaterCanReplace(app);
    }
    // Without administrator rights the updater needs to write both the bundle and its folder.
    const auto bundle = app.path.filePath();
    const auto folder = bundle.parent_path();
    return ::access(bundle.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
}

void UpdateResolver::noteDecline(SourceDeclinedKind kind, UpdateChannel channel,
                                 DeclineMap& declines) {
    auto found = declines.find(channel);
    if (found != declines.end() && found->second == SourceDeclinedKind::refused) {
        return;
    }
    declines.insert_or_assign(channel, kind);
}

bool UpdateResolver::isRateLimit(const std::exception& error) {
    if (const auto* http = dynamic_cast<const HTTPError*>(&error)) {
        return http->kind() == HTTPErrorKind::rateLimited;
    }
    if (const auto* github = dynamic_cast<const GitHubSourceError*>(&error)) {
        return github->kind() == GitHubSourceErrorKind::rateLimited;
    }
    return false;
}

void UpdateResolver::markVerifiability(AvailableUpdate& update, std::stop_token stop) const {
    if (!update.release.downloadURL || update.channel == UpdateChannel::appStore) {
        return;
    }
    const auto& key = update.app.sparklePublicEDKey;
    if (!IntegrityPolicy::needsInstalledSignature(update.release, key)) {
        return;
    }
    SignatureState installed;  // unsigned: nothing vouches for the download
    if (installedSignature) {  // its absence is logged by the pass
        installed = installedSignature(update.app, stop);
    }
    update.unverifiable = std::holds_alternative<IntegrityPolicy::None>(
        IntegrityPolicy::verification(update.release, key, installed));
}

DownloadArchitecture UpdateResolver::downloadLabel(const RemoteRelease& release) const {
    if (!release.downloadURL) {
        return DownloadArchitecture::unlabelled;
    }
    return download_architecture::label(release.downloadURL->lastPathComponent(), architecture);
}

std::shared_ptr<UpdateSource> UpdateResolver::firstSource(UpdateChannel channel) const {
    for (const auto& source : sources) {
        if (source && source->channel() == channel) {
            return source;
        }
    }
    return nullptr;
}

std::optional<HomebrewCaskVerdict> UpdateResolver::homebrewCask(const InstalledApp& app,
                                                                std::stop_token stop) const {
    auto source = firstSource(UpdateChannel::homebrew);
    auto* matching = dynamic_cast<HomebrewCaskMatching*>(source.get());
    if (matching == nullptr) {
        return std::nullopt;
    }
    CaskMatch match;
    try {
        match = matching->identityMatch(app, stop);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return HomebrewCaskVerdict::refused("index-unavailable");
    }
    return HomebrewCaskVerdict(match);
}

std::vector<SourceReport> UpdateResolver::newestVersionReports(const InstalledApp& app,
                                                               std::stop_token stop,
                                                               const SourceContext& context) const {
    const auto channel = ManagedUpdaterCatalog::newestVersionSource(app.bundleID);
    if (!channel) {
        return {};
    }
    auto source = firstSource(*channel);
    if (!source || !(read(homebrewForAppsItDidNotInstall) || app.homebrewToken)) {
        return {};
    }
    SourceReport report;
    report.channel = UpdateChannel::homebrew;
    std::optional<RemoteRelease> release;
    try {
        release = source->latestRelease(app, stop, context);
    } catch (const CancelledError&) {
        throw;
    } catch (const SourceDeclined& declined) {
        report.outcome = SourceReport::Outcome::Failed{declined.reason()};
        return {report};
    } catch (const std::exception&) {
        return {};
    }
    if (!release) {
        report.outcome = SourceReport::Outcome::NoEntry{};
        return {report};
    }
    if (release->needsAppleSilicon.value_or(false)) {
        report.outcome = SourceReport::Outcome::Withheld{release->latestVersion,
                                                         ReasonSentences::appleSiliconOnlyReason()};
    } else {
        report.outcome = SourceReport::Outcome::Version{release->latestVersion};
    }
    report.homePage = release->homePage;
    report.latestReleaseDate = release->sourceLatestReleaseDate;
    report.sourceConfirmedAt = release->sourceConfirmedAt;
    return {report};
}

}  // namespace quellmark
