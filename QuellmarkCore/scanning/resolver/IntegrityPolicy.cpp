#include "QuellmarkCore/scanning/resolver/IntegrityPolicy.hpp"

#include "QuellmarkCore/models/RemoteRelease.hpp"

namespace quellmark {

namespace {

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

}  // namespace

bool IntegrityPolicy::needsInstalledSignature(const RemoteRelease& release,
                                              const std::optional<std::string>& appKey) {
    return !present(release.sha256) && !present(release.sha512) &&
           !(present(release.edSignature) && present(appKey));
}

IntegrityPolicy::Verification IntegrityPolicy::verification(
    const RemoteRelease& release, const std::optional<std::string>& appKey,
    const std::optional<SignatureState>& installed) {
    if (present(release.sha256) || present(release.sha512)) {
        return Checksum{};
    }
    if (present(release.edSignature) && present(appKey)) {
        return FeedSignature{};
    }
    if (!installed) {
        return None{};
    }
    if (const auto team = installed->continuityTeam(); present(team)) {
        return PublisherContinuity{*team};
    }
    return None{};
}

std::set<std::string> IntegrityPolicy::unverifiableVersions(
    const std::vector<RemoteRelease>& releases, const std::optional<std::string>& appKey,
    const std::function<std::optional<SignatureState>()>& installed) {
    std::optional<SignatureState> state;
    bool asked = false;
    std::set<std::string> versions;
    for (const auto& release : releases) {
        if (needsInstalledSignature(release, appKey) && !asked) {
            asked = true;
            if (installed) {
                state = installed();
            }
        }
        if (std::holds_alternative<None>(verification(release, appKey, state))) {
            versions.insert(release.latestVersion);
        }
    }
    return versions;
}

}  // namespace quellmark
