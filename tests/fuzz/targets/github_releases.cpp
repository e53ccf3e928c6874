// GitHub's release list: what decodes is read down to versions, builds and the download for this
// Mac without a crash, a version is always a piece of its tag or title, and the offered releases
// are always some of the candidates, in their order.

#include "QuellmarkCore/sources/github/GitHubReleaseSource.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <algorithm>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(github_releases) {
    withinLinearTime(data.size(), [&] {
        std::vector<GitHubReleaseSource::Release> releases;
        try {
            releases = GitHubReleaseSource::decodeReleases(text(data));
        } catch (const JsonDecodeError&) {
            return;
        }
        const GitHubReleaseSource::AssetKeys wanted{"app"};
        for (const auto& release : releases) {
            const auto version = GitHubReleaseSource::version(release.tagName, release.name);
            const bool inTag = release.tagName.find(version) != std::string::npos;
            const bool inTitle = release.name && release.name->find(version) != std::string::npos;
            check(inTag || inTitle, "a version that is in neither the tag nor the title");
            if (const auto build = GitHubReleaseSource::build(release.tagName, release.name)) {
                check(release.tagName.find(*build) != std::string::npos,
                      "a build that is not in the tag");
            }
            for (const auto* architecture : {"arm64", "x86_64"}) {
                try {
                    const auto chosen =
                        GitHubReleaseSource::selectAsset(release.assets, architecture, version, 15);
                    check(std::find(release.assets.begin(), release.assets.end(), chosen) !=
                              release.assets.end(),
                          "a chosen download that the release does not list");
                } catch (const GitHubSourceError&) {
                }
            }
        }
        const auto offered =
            GitHubReleaseSource::offered(releases, releases, wanted, "arm64", "1.0", 15);
        auto next = releases.begin();
        for (const auto& release : offered) {
            next = std::find(next, releases.end(), release);
            check(next != releases.end(), "an offered release out of order or not a candidate");
            ++next;
        }
    });
}

}  // namespace quellmark::fuzz
