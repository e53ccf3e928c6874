#pragma once
// The catalogue checks whose answer the curated source fetches and reads itself: an AUS XML
// update service ("aus"), a page listing one release per macOS major ("permacos"), and the scraped
// kinds ("json", "regex"; any other type fails in the version rule). Each makes one GET of the
// check's document and at most one GET of its download page, reads the version and the download
// with `CuratedRule`, and may ask the owner's asker whether a templated download is served.
//
// Returns nothing (without a request) when the check's address is missing or not https, or the
// running macOS has no major for "permacos"; nothing when the client gives no body, an AUS answer
// has no update, or a per-macOS page lists none for this major. Throws every document GET error
// unchanged (a status outside 2xx included), except a scraped check on GitHub's REST API host
// whose rate limit becomes `GitHubSourceError::rateLimited` with the client's credential; throws
// the rule errors (`CuratedFeedError::badRule`, JsonDecodeError). Never throws for the download
// page or the asker.
//
// Thread contract: static functions without state; any thread at once. Each call blocks its
// thread on the client and the asker, in order.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeed.hpp"
#include "QuellmarkCore/sources/curated/TemplatedDownload.hpp"

namespace quellmark {

class CuratedFetchedChecks {
  public:
    CuratedFetchedChecks() = delete;

    /// An inflated document or page never exceeds this many bytes.
    static constexpr std::int64_t kInflationLimit = 4'194'304;

    /// The resolver's judgement of a release against the installed copy, on the curated
    /// channel; the resolver sits above this layer, so its owner passes it in.
    struct ReleaseJudge {
        /// The release is newer than the installed copy.
        std::function<bool(const RemoteRelease&, const InstalledApp&)> isNewer;
        /// The installed version to hold against the release.
        std::function<std::string(const InstalledApp&, const RemoteRelease&)> installedVersion;
    };

    /// What every check takes besides its entry and the installed copy.
    struct Inputs {
        HTTPClient& client;
        /// This Mac's architecture name ("arm64", "x86_64").
        std::string architecture;
        /// Asked only for a templated download of a newer release.
        TemplatedDownload::Asker askTemplatedFile = TemplatedDownload::neverAsked();
        ReleaseJudge judge;
        std::stop_token stop{};
    };

    static std::optional<RemoteRelease> ausRelease(const CuratedFeed::Entry& entry,
                                                   const InstalledApp& app, const Inputs& inputs);
    /// `currentOSVersion` is the running macOS version ("14.5").
    static std::optional<RemoteRelease> perMacOSRelease(const CuratedFeed::Entry& entry,
                                                        const InstalledApp& app,
                                                        const std::string& currentOSVersion,
                                                        const Inputs& inputs);
    static std::optional<RemoteRelease> scrapedRelease(const CuratedFeed::Entry& entry,
                                                       const InstalledApp& app,
                                                       const Inputs& inputs);
};

}  // namespace quellmark
