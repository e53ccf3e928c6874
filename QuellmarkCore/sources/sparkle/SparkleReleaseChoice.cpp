// Choosing the one release of a feed that this Mac can install, and what was held back.

#include "QuellmarkCore/sources/sparkle/SparkleItemRules.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleReleaseLine.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "QuellmarkCore/sources/SparkleSourceError.hpp"

#include <map>

namespace quellmark {

using namespace sparkle_items;

namespace {

enum class Judgement { eligible, needsNewerMacOS, needsAppleSilicon, dropped };

/// Whether an item no usable download was found for is one an Apple-silicon Mac could install.
bool onlyForAppleSilicon(const AppcastItem& item) {
    if (SparkleSource::declaresAppleSilicon(item, kIntel)) {
        return true;
    }
    bool any = false;
    for (const auto& enclosure : item.enclosures) {
        if (!isForMacOS(enclosure)) {
            continue;
        }
        any = true;
        const bool appleSiliconOnly = enclosure.architecture
                                          ? isAppleSiliconWord(*enclosure.architecture)
                                          : fileIsForOtherFamily(enclosure, kIntel);
        if (!appleSiliconOnly) {
            return false;
        }
    }
    return any;
}

Judgement judge(const AppcastItem& item, SourceChannelPreference preference,
                const std::optional<std::string>& line, std::string_view architecture,
                std::string_view os) {
    if (!SparkleSource::permits(item, preference, line)) {
        return Judgement::dropped;
    }
    if (!fitsMaximum(item, os)) {
        return Judgement::dropped;
    }
    const bool intel = architecture == kIntel;
    const bool usable = !(intel && namesAppleSilicon(item.hardwareRequirements)) &&
                        hasUsableEnclosure(item, architecture);
    if (!usable) {
        if (!intel) {
            return Judgement::dropped;
        }
        return onlyForAppleSilicon(item) ? Judgement::needsAppleSilicon : Judgement::dropped;
    }
    return fitsMinimum(item, os) ? Judgement::eligible : Judgement::needsNewerMacOS;
}

bool hasShortVersion(const AppcastItem& item) {
    return item.shortVersionString && !item.shortVersionString->empty();
}

}  // namespace

std::optional<RemoteRelease> SparkleSource::chooseRelease(
    const AppcastFeed& feed, const Url& address, SourceChannelPreference preference,
    const std::optional<std::string>& installedVersion,
    const std::optional<std::string>& installedBuild, std::string_view architecture,
    std::string_view os) {
    std::vector<AppcastItem> informational;
    std::vector<AppcastItem> installable;
    for (const auto& item : feed.items) {
        (item.isInformationOnly(installedBuild) ? informational : installable).push_back(item);
    }
    const auto newest = newestPublication(feed.items);
    if (installable.empty()) {
        return std::nullopt;
    }
    const auto line = SparkleReleaseLine::channel(installable, installedVersion);

    std::vector<const AppcastItem*> eligible;
    std::vector<const AppcastItem*> needingMacOS;
    std::vector<const AppcastItem*> needingAppleSilicon;
    bool rejected = false;
    for (const auto& item : installable) {
        switch (judge(item, preference, line, architecture, os)) {
            case Judgement::eligible:
                eligible.push_back(&item);
                break;
            case Judgement::needsNewerMacOS:
                needingMacOS.push_back(&item);
                break;
            case Judgement::needsAppleSilicon:
                needingAppleSilicon.push_back(&item);
                break;
            case Judgement::dropped:
                rejected = true;
                break;
        }
    }

    const auto dated = [&](RemoteRelease release) {
        release.sourceLatestReleaseDate = newest;
        release.sourceConfirmedAt = feed.sourceConfirmedAt;
        return release;
    };

    if (const AppcastItem* chosen = best(eligible)) {
        RemoteRelease release = dated(remoteRelease(*chosen, architecture, line, address));
        release.unchosenChannelVersions = unchosenChannelVersions(installable, preference, line);

        std::map<std::string, std::string> macOS;
        for (const auto& item : installable) {
            if (item.minSystemVersion && isOlder(os, *item.minSystemVersion) &&
                hasShortVersion(item) && isNewer(item.version, chosen->version) &&
                permits(item, preference, line) && fitsMaximum(item, os) &&
                !declaresAppleSilicon(item, architecture) &&
                hasUsableEnclosure(item, architecture)) {
                macOS.insert_or_assign(*item.shortVersionString, *item.minSystemVersion);
            }
        }
        if (!macOS.empty()) {
            release.versionsNeedingNewerMacOS = std::move(macOS);
        }

        release.homePage = homePage(feed.link, address);

        std::vector<std::string> appleSilicon;
        for (const AppcastItem* item : needingAppleSilicon) {
            if (hasShortVersion(*item) && isNewer(item->version, chosen->version)) {
                appleSilicon.push_back(*item->shortVersionString);
            }
        }
        if (!appleSilicon.empty()) {
            release.versionsNeedingAppleSilicon = std::move(appleSilicon);
        }

        release.announcedUpgrade =
            announcedUpgrade(informational, *chosen, os, preference, line, installedVersion);
        return release;
    }

    // Nothing runs here: offer what would, so the resolver can say why it is held back.
    if (const AppcastItem* chosen = best(needingAppleSilicon)) {
        RemoteRelease release = dated(remoteRelease(*chosen, architecture, line, address));
        release.needsAppleSilicon = true;
        return release;
    }
    if (const AppcastItem* chosen = best(needingMacOS)) {
        if (chosen->minSystemVersion && hasShortVersion(*chosen)) {
            RemoteRelease release = dated(remoteRelease(*chosen, architecture, line, address));
            release.versionsNeedingNewerMacOS = std::map<std::string, std::string>{
                {*chosen->shortVersionString, *chosen->minSystemVersion}};
            return release;
        }
    }
    if (rejected) {
        throw SparkleSourceError::noCompatibleItems();
    }
    return std::nullopt;
}

}  // namespace quellmark
