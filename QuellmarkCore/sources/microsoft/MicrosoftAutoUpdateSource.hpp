#pragma once
// The update source for the applications Microsoft AutoUpdate registers on this Mac: reads the
// check document and the manifest of the channel the application follows (or the person chose)
// and answers AutoUpdate's newest full package for this Mac. It never offers a download: these
// applications are updated through AutoUpdate itself.
// Thread contract: immutable after construction; may serve several checks at once (the registry
// function and the HTTP client guard themselves).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuellmarkCore/models/UpdateSource.hpp"
#include "QuellmarkCore/sources/github/SourceChannelPreference.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateRegistry.hpp"

namespace quellmark {

class HTTPClient;

class MicrosoftAutoUpdateSource : public UpdateSource {
  public:
    using RegistryFunction = std::function<MicrosoftAutoUpdateRegistry()>;
    using PreferenceFunction =
        std::function<std::optional<SourceChannelPreference>(const std::string& appID)>;

    MicrosoftAutoUpdateSource(std::shared_ptr<HTTPClient> client, RegistryFunction registry,
                              std::string runningOS, PreferenceFunction preferenceFor);

    UpdateChannel channel() const override { return UpdateChannel::microsoftAutoUpdate; }

    /// None when AutoUpdate does not register the application, an address cannot be built,
    /// a document has no body or no package suits this Mac. Throws `MAUManifestError` for an
    /// unknown channel or an unreadable document; the client's errors pass on unchanged.
    std::optional<RemoteRelease> latestRelease(const InstalledApp& app, std::stop_token stop,
                                               const SourceContext& context) override;

  private:
    const std::shared_ptr<HTTPClient> client_;
    const RegistryFunction registry_;
    const std::string runningOS_;
    const PreferenceFunction preferenceFor_;
};

}  // namespace quellmark
