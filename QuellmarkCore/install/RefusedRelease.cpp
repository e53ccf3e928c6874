#include "QuellmarkCore/install/RefusedRelease.hpp"

#include "QuellmarkCore/install/AllowedSources.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <fmt/format.h>

#include <limits>

namespace quellmark {
namespace {

bool sameVersion(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}

// Counts come from a file on disk; one that is already at the limit stays there.
std::int64_t oneMore(std::int64_t count) {
    return count == std::numeric_limits<std::int64_t>::max() ? count : count + 1;
}

bool isGatekeeperRefusal(const RefusedRelease& record) {
    return record.refusal == ReleaseRefusal::signedWorse &&
           record.failedCheck == TrustCheck::gatekeeper;
}

}  // namespace

bool RefusedRelease::applies(std::string_view offered, std::string_view running, Date now,
                             const std::function<bool()>& restrictedToAppStore) const {
    if (!sameVersion(version, offered) || lifted == true) {
        return false;
    }
    // A record that does not say which check failed comes from an older form and no longer
    // refuses.
    if (refusal == ReleaseRefusal::signedWorse && unsignedBuilds != true && !failedCheck) {
        return false;
    }
    if (gatekeeperLapsed(now)) {
        return false;
    }
    switch (refusal) {
        case ReleaseRefusal::appStoreOnly:
            if (!restrictedToAppStore || !restrictedToAppStore()) {
                return false;
            }
            break;
        case ReleaseRefusal::archiveSignature:
            if (keyRotationJudged != true || servedJudged != true) {
                return false;
            }
            break;
        case ReleaseRefusal::differentApp:
            if (identifierJudged != true) {
                return false;
            }
            break;
        default:
            break;
    }
    if (!requiresMacOS || running.empty()) {
        return true;
    }
    // A requirement we cannot compare keeps the refusal rather than offering what may not run.
    if (!AppVersion::isComparable(*requiresMacOS) || !AppVersion::isComparable(running)) {
        return true;
    }
    return AppVersion::compare(running, *requiresMacOS) == ComparisonResult::ascending;
}

bool RefusedRelease::applies(std::string_view offered, std::string_view running, Date now) const {
    return applies(offered, running, now, [] {
        return AllowedSources::restrictsToAppStore(AllowedSources::systemReader());
    });
}

bool RefusedRelease::gatekeeperLapsed(Date now) const {
    if (!isGatekeeperRefusal(*this) || !judgedAt) {
        return false;
    }
    if (gatekeeperRefusals && *gatekeeperRefusals >= kGatekeeperTriesPerRelease) {
        return false;
    }
    // Written so that a stored date at the edge of the clock's range cannot overflow.
    return *judgedAt <= now - kGatekeeperRecheckDelay;
}

RefusedRelease RefusedRelease::liftedByTheServer() const {
    RefusedRelease next = *this;
    next.served.reset();
    next.servedLifts = oneMore(servedLifts.value_or(0));
    next.lifted = true;
    return next;
}

RefusedRelease RefusedRelease::writtenOver(const std::optional<RefusedRelease>& earlier) const {
    if (!earlier || !sameVersion(version, earlier->version)) {
        return *this;
    }
    if (refusal == ReleaseRefusal::archiveSignature &&
        earlier->refusal == ReleaseRefusal::archiveSignature && earlier->servedLifts &&
        *earlier->servedLifts > 0) {
        RefusedRelease next = *this;
        next.servedLifts = earlier->servedLifts;
        next.lifted.reset();
        // Without a served file the verdict sweep never re-asks the address, so a version is
        // lifted at most `kLiftsPerRelease` times.
        if (*earlier->servedLifts >= kLiftsPerRelease) {
            next.served.reset();
        }
        return next;
    }
    if (isGatekeeperRefusal(*this) && isGatekeeperRefusal(*earlier)) {
        RefusedRelease next = *this;
        next.gatekeeperRefusals = oneMore(earlier->gatekeeperRefusals.value_or(1));
        return next;
    }
    return *this;
}

std::string RefusedRelease::sentence() const {
    constexpr std::string_view gatekeeperTexts[2][2] = {
        {"Newer version exists, but Gatekeeper, the check macOS runs on downloaded apps, refused "
         "it. The Update button comes back after a day, or install it from the developer's page",
         "Newer version exists, but Gatekeeper, the check macOS runs on downloaded apps, refused "
         "it, although it is signed by the same developer as your copy. The Update button comes "
         "back after a day, or install it from the developer's page"},
        {"Newer version exists, but Gatekeeper, the check macOS runs on downloaded apps, refused "
         "it each time Quellmark tried. Install it from the developer's page",
         "Newer version exists, but Gatekeeper, the check macOS runs on downloaded apps, refused "
         "it each time Quellmark tried, although it is signed by the same developer as your "
         "copy. Install it from the developer's page"},
    };
    switch (refusal) {
        case ReleaseRefusal::signedWorse:
            if (failedCheck == TrustCheck::gatekeeper) {
                const bool exhausted =
                    gatekeeperRefusals && *gatekeeperRefusals >= kGatekeeperTriesPerRelease;
                const bool sameDeveloper = gatekeeperSameDeveloper == true;
                return tr(gatekeeperTexts[exhausted ? 1 : 0][sameDeveloper ? 1 : 0]);
            }
            if (unsignedBuilds == true) {
                return tr(
                    "Newer version exists, but this app's builds are not signed by a "
                    "developer and fail Apple's Gatekeeper check, so Quellmark cannot "
                    "install them. Install it from the developer's page");
            }
            break;
        case ReleaseRefusal::needsNewerMacOS:
            if (requiresMacOS) {
                // Without a known running version the fuller sentence would end in nothing.
                const auto running = SystemRequirement::runningOS();
                if (!running.empty()) {
                    return fmt::format(
                        fmt::runtime(tr("Newer version exists, but it needs macOS {} and this Mac "
                                        "runs {}")),
                        *requiresMacOS, running);
                }
            }
            break;
        case ReleaseRefusal::demoEdition:
            if (appName) {
                return fmt::format(fmt::runtime(tr("Newer version exists, but the download is the "
                                                   "demo edition. Update from inside {}")),
                                   *appName);
            }
            break;
        case ReleaseRefusal::alreadyInstalled:
            if (installedBuild) {
                return fmt::format(
                    fmt::runtime(tr("The developer's download for {} reports itself as {}, and "
                                    "this Mac already has that build. It is offered again when "
                                    "the download changes")),
                    version, installedBuild->installedVersion);
            }
            break;
        case ReleaseRefusal::putBackByOwnUpdater:
            if (appName) {
                return fmt::format(
                    fmt::runtime(tr("Newer version exists, but {} put its previous version back "
                                    "after Quellmark installed this one, as its own updater "
                                    "decides which version it runs. It installs this update "
                                    "itself once its updater offers it")),
                    *appName);
            }
            break;
        default:
            break;
    }
    return quellmark::sentence(refusal);
}

void to_json(nlohmann::json& j, const RefusedRelease& record) {
    j = nlohmann::json::object();
    j["refusal"] = record.refusal;
    j["version"] = record.version;
    json::setOptional(j, "requiresMacOS", record.requiresMacOS);
    json::setOptional(j, "appName", record.appName);
    json::setOptional(j, "installedBuild", record.installedBuild);
    json::setOptional(j, "identifierJudged", record.identifierJudged);
    json::setOptional(j, "install4jApplicationJudged", record.install4jApplicationJudged);
    json::setOptional(j, "caskToken", record.caskToken);
    json::setOptional(j, "keyRotationJudged", record.keyRotationJudged);
    json::setOptional(j, "servedJudged", record.servedJudged);
    json::setOptional(j, "served", record.served);
    json::setOptional(j, "servedLifts", record.servedLifts);
    json::setOptional(j, "lifted", record.lifted);
    json::setOptional(j, "unsignedBuilds", record.unsignedBuilds);
    json::setOptional(j, "failedCheck", record.failedCheck);
    json::setOptional(j, "judgedAt", record.judgedAt);
    json::setOptional(j, "gatekeeperRefusals", record.gatekeeperRefusals);
    json::setOptional(j, "gatekeeperSameDeveloper", record.gatekeeperSameDeveloper);
}

void from_json(const nlohmann::json& j, RefusedRelease& record) {
    RefusedRelease decoded;
    decoded.refusal = json::required<ReleaseRefusal>(j, "refusal");
    decoded.version = json::required<std::string>(j, "version");
    decoded.requiresMacOS = json::optionalStrict<std::string>(j, "requiresMacOS");
    decoded.appName = json::optionalStrict<std::string>(j, "appName");
    decoded.installedBuild = json::optionalStrict<InstalledBuildEvidence>(j, "installedBuild");
    decoded.identifierJudged = json::optionalStrict<bool>(j, "identifierJudged");
    decoded.install4jApplicationJudged =
        json::optionalStrict<bool>(j, "install4jApplicationJudged");
    decoded.caskToken = json::optionalStrict<std::string>(j, "caskToken");
    decoded.keyRotationJudged = json::optionalStrict<bool>(j, "keyRotationJudged");
    decoded.servedJudged = json::optionalStrict<bool>(j, "servedJudged");
    decoded.served = json::optionalStrict<ServedFile>(j, "served");
    decoded.servedLifts = json::optionalStrict<std::int64_t>(j, "servedLifts");
    decoded.lifted = json::optionalStrict<bool>(j, "lifted");
    decoded.unsignedBuilds = json::optionalStrict<bool>(j, "unsignedBuilds");
    decoded.failedCheck = json::optionalStrict<TrustCheck>(j, "failedCheck");
    decoded.judgedAt = json::optionalStrict<Date>(j, "judgedAt");
    decoded.gatekeeperRefusals = json::optionalStrict<std::int64_t>(j, "gatekeeperRefusals");
    decoded.gatekeeperSameDeveloper = json::optionalStrict<bool>(j, "gatekeeperSameDeveloper");
    record = std::move(decoded);
}

}  // namespace quellmark
