#pragma once
// The coordinator's resolving over UpdateResolver: each question passed through with the
// caller's stop token, the answers renamed into the coordinator's shapes.
//
// `Options::asksGitHubAfresh` travels in the resolver's `SourceContext` to every request the
// sources make.
//
// Thread contract: holds an immutable resolver; any thread, several calls at once. Throws only
// `CancelledError`, as the resolver does.

#include "QuellmarkCore/scanning/coordinator/ScanResolving.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"

namespace quellmark {

class ResolverResolving final : public ScanResolving {
  public:
    explicit ResolverResolving(UpdateResolver resolver);

    Resolution resolve(const InstalledApp& app, const Options& options,
                       std::stop_token stop) override;
    Probe probe(const InstalledApp& app, std::stop_token stop) override;
    std::vector<RemoteRelease> releaseHistory(const InstalledApp& app,
                                              std::stop_token stop) override;

  private:
    const UpdateResolver resolver_;
};

}  // namespace quellmark
