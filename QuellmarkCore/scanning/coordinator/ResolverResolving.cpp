#include "QuellmarkCore/scanning/coordinator/ResolverResolving.hpp"

#include <utility>

namespace quellmark {

ResolverResolving::ResolverResolving(UpdateResolver resolver) : resolver_(std::move(resolver)) {}

ScanResolving::Resolution ResolverResolving::resolve(const InstalledApp& app,
                                                     const Options& options, std::stop_token stop) {
    SourceContext context;
    context.asksGitHubAfresh = options.asksGitHubAfresh;
    auto answer = resolver_.resolveWithDiagnostics(app, std::move(stop), context);
    return {std::move(answer.status), std::move(answer.failedSources),
            std::move(answer.sourceReports), std::move(answer.vendorPage)};
}

ScanResolving::Probe ResolverResolving::probe(const InstalledApp& app, std::stop_token stop) {
    auto answer = resolver_.probe(app, std::move(stop));
    return {std::move(answer.status), answer.rateLimited};
}

std::vector<RemoteRelease> ResolverResolving::releaseHistory(const InstalledApp& app,
                                                             std::stop_token stop) {
    return resolver_.releaseHistory(app, std::move(stop));
}

}  // namespace quellmark
