#include "QuellmarkCore/scanning/UnsignedBuilds.hpp"

namespace quellmark {

bool UnsignedBuilds::judges(UpdateChannel channel) {
    return channel == UpdateChannel::sparkle || channel == UpdateChannel::electron ||
           channel == UpdateChannel::github;
}

std::optional<RefusedRelease> UnsignedBuilds::refusal(const AvailableUpdate& update,
                                                      bool caskFailsGatekeeper) {
    if (!caskFailsGatekeeper || !update.app.hasNoSigningIdentity || update.app.hasMASReceipt ||
        !judges(update.channel) || !update.release.downloadURL) {
        return std::nullopt;
    }
    RefusedRelease refused;
    refused.refusal = ReleaseRefusal::signedWorse;
    refused.version = update.release.latestVersion;
    refused.unsignedBuilds = true;
    return refused;
}

}  // namespace quellmark
