#pragma once
// Every place an application's updates can come from. The resolver asks the sources in a fixed
// order, each on a worker thread, about one installed application at a time.
//
// Calls block until the source has its answer and throw on failure: `SourceDeclined` when the
// source declines the application, `CancelledError` when `stop` was requested, any other error
// when the source failed to answer. A source passes `stop` to every blocking call it makes and
// hands `context` on to the work it starts.
// Thread contract: a source may be asked from several threads at once; sources with state guard
// it themselves.

#include <optional>
#include <stop_token>
#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/SourceContext.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

namespace quellmark {

class UpdateSource {
  public:
    virtual ~UpdateSource() = default;

    /// The channel under which this source's answers are reported.
    virtual UpdateChannel channel() const = 0;

    /// The newest release the source offers for the application; none when it has nothing.
    virtual std::optional<RemoteRelease> latestRelease(const InstalledApp& app,
                                                       std::stop_token stop,
                                                       const SourceContext& context) = 0;

    /// Older releases the source knows. Most sources know none: the default answers at once.
    virtual std::vector<RemoteRelease> releaseHistory(const InstalledApp& app,
                                                      std::stop_token stop,
                                                      const SourceContext& context) {
        (void)app;
        (void)stop;
        (void)context;
        return {};
    }
};

/// A source that offers no beta line; the resolver marks its reports `noBetaChannel`.
class NoBetaChannelSource {
  public:
    virtual ~NoBetaChannelSource() = default;
};

}  // namespace quellmark
