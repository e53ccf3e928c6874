#include "QuellmarkCore/models/RefusalDownloadPage.hpp"

#include <array>

namespace quellmark {

std::optional<Url> downloadPage(ReleaseRefusal refusal, const RemoteRelease& release,
                                UpdateChannel channel) {
    if (refusal != ReleaseRefusal::differentApp && refusal != ReleaseRefusal::noAppInDownload) {
        return release.downloadURL;
    }
    // A GitHub release's notes address is the release's own page, the best place to pick a file.
    const auto order =
        channel == UpdateChannel::github
            ? std::array{&release.releaseNotesURL, &release.manualPage, &release.homePage}
            : std::array{&release.manualPage, &release.homePage, &release.releaseNotesURL};
    for (const auto* page : order) {
        if (*page) {
            return *page;
        }
    }
    return release.downloadURL;
}

}  // namespace quellmark
