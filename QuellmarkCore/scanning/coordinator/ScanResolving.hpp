#pragma once
// What the scan coordinator asks of the update resolver: the verdict on one application with
// what the sources said, a probe, and the release history.
//
// Thread contract: called from any worker thread, for several applications at once. Blocking
// calls pass `stop` to the sources and throw only `CancelledError`; a check without an answer is
// a failed-check verdict, never an exception.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AppStatus.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class ScanResolving {
  public:
    /// The answer for one application.
    struct Resolution {
        AppStatus verdict;
        std::vector<std::string> failedSources;
        std::vector<SourceReport> sourceReports;
        std::optional<Url> vendorPage;
    };
    struct Probe {
        AppStatus verdict;
        /// A source refused because of a rate limit during this resolution.
        bool rateLimited = false;
    };
    /// Values that travel with one resolution to every request it makes.
    struct Options {
        /// The user asked: GitHub answers are revalidated instead of served from the cache.
        bool asksGitHubAfresh = false;
    };

    virtual ~ScanResolving() = default;

    virtual Resolution resolve(const InstalledApp& app, const Options& options,
                               std::stop_token stop) = 0;
    virtual Probe probe(const InstalledApp& app, std::stop_token stop) = 0;
    /// The releases of the first source that answers.
    virtual std::vector<RemoteRelease> releaseHistory(const InstalledApp& app,
                                                      std::stop_token stop) = 0;
};

}  // namespace quellmark
