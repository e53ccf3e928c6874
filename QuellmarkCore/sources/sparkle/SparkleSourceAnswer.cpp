// The appcast source's answer for one application: which feeds are read, in which order, how a
// stable and a beta answer are joined, and what is thrown when no feed answers.

#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/models/SourceProvenance.hpp"
#include "QuellmarkCore/models/SparkleBuildOrder.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/SourceRequests.hpp"
#include "QuellmarkCore/sources/sparkle/BetaFeedChoice.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "QuellmarkCore/sources/sparkle/ZoRirarTestFeed.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <exception>

namespace quellmark {

namespace {

using Found = SparkleFeedRecovery::Found;
using Origin = SparkleFeedRecovery::Origin;

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw CancelledError();
    }
}

bool isNewerRelease(const RemoteRelease& a, const RemoteRelease& than) {
    return SparkleBuildOrder::isNewer(a, than);
}

}  // namespace

// --- Beta and test feeds ---

std::optional<RemoteRelease> SparkleSource::readBeta(const Url& address, const InstalledApp& app,
                                                     std::stop_token stop,
                                                     const RequestContext& request) const {
    std::optional<RemoteRelease> read;
    try {
        read = release(address, SourceChannelPreference::beta, app.shortVersion, app.buildVersion,
                       stop, request);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // A beta feed is optional: its failures never fail the application's check.
        throwIfStopped(stop);
        return std::nullopt;
    }
    throwIfStopped(stop);
    return read;
}

std::optional<RemoteRelease> SparkleSource::testFeedBeta(const Url& address,
                                                         const InstalledApp& app,
                                                         std::stop_token stop,
                                                         const RequestContext& request) const {
    return readBeta(address, app, std::move(stop), request);
}

std::optional<RemoteRelease> SparkleSource::executableBeta(const Found& found,
                                                           const InstalledApp& app,
                                                           std::stop_token stop,
                                                           const RequestContext& request) const {
    auto read = readBeta(found.url, app, std::move(stop), request);
    if (read && !feedNames(app, *read)) {
        return std::nullopt;  // the download does not carry the application's name
    }
    return read;
}

// --- The answer ---

std::optional<RemoteRelease> SparkleSource::latestRelease(const InstalledApp& app,
                                                          std::stop_token stop,
                                                          const SourceContext& context) {
    const auto feed = feedAddress(app);
    if (!feed) {
        return recoveredRelease(app, std::move(stop), context);
    }
    return namedFeedRelease(app, *feed, std::move(stop), context);
}

std::optional<RemoteRelease> SparkleSource::namedFeedRelease(const InstalledApp& app,
                                                             const Url& feed, std::stop_token stop,
                                                             const SourceContext& context) const {
    if (feed.host().empty()) {
        throw SourceDeclined(tr("the app names no usable update feed address"),
                             SourceDeclinedKind::refused, false);
    }
    if (unicode::lowercased(app.id) == kDiscontinuedAppID) {
        throw SourceDeclined(
            "CloudPull was discontinued in April 2019 and can no longer back up Google accounts; "
            "see the developer's discontinuation notice",
            SourceDeclinedKind::refused, false);
    }
    const auto preference = preferenceFor(app.id);
    const RequestContext request = requestContext(context);
    const auto stable =
        release(feed, preference, app.shortVersion, app.buildVersion, stop, request);

    std::optional<RemoteRelease> beta;
    if (const auto testFeed = ZoRirarTestFeed::address(feed);
        testFeed && ZoRirarTestFeed::isRead(app, feed, preference, ownChoiceFor(app.id))) {
        beta = testFeedBeta(*testFeed, app, stop, request);
    }

    if (preference == SourceChannelPreference::beta && recovery_) {
        bool fromExecutable = false;
        for (const auto& candidate : recovery_->betaFeedCandidates(app, feed)) {
            auto read = executableBeta(candidate, app, stop, request);
            if (read && (!beta || isNewerRelease(*read, *beta))) {
                beta = std::move(read);
                fromExecutable = true;
            }
        }
        if (fromExecutable && BetaFeedChoice::prefersBeta(stable, beta)) {
            SourceProvenance::record(context, UpdateChannel::sparkle,
                                     SparkleFeedRecovery::rawValue(Origin::executable));
        }
    }

    if (!beta) {
        return stable;
    }
    return BetaFeedChoice::answer(stable, beta);
}

std::optional<RemoteRelease> SparkleSource::recoveredRelease(const InstalledApp& app,
                                                             std::stop_token stop,
                                                             const SourceContext& context) const {
    if (!recovery_) {
        return std::nullopt;
    }
    std::exception_ptr lastError;

    const auto attempt = [&](const Found& candidate) -> std::optional<RemoteRelease> {
        const auto preference = preferenceFor(app.id);
        std::optional<RemoteRelease> read;
        try {
            read = release(candidate.url, preference, app.shortVersion, app.buildVersion, stop,
                           requestContext(context));
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            throwIfStopped(stop);
            const auto* http = dynamic_cast<const HTTPError*>(&error);
            const bool notFound =
                http && http->kind() == HTTPErrorKind::status && http->statusCode() == 404;
            // Guesses from the executable are often wrong and a missing feed is no failure;
            // other failures of likely feeds are worth reporting if nothing else answers.
            if (candidate.origin != Origin::executable && !notFound) {
                lastError = std::current_exception();
            }
            return std::nullopt;
        }
        if (!read) {
            return std::nullopt;
        }
        throwIfStopped(stop);
        if (candidate.origin != Origin::defaults && !feedNames(app, *read)) {
            return std::nullopt;
        }
        SourceProvenance::record(context, UpdateChannel::sparkle,
                                 SparkleFeedRecovery::rawValue(candidate.origin));
        return read;
    };
    const auto failOrNone = [&]() -> std::optional<RemoteRelease> {
        if (lastError) {
            std::rethrow_exception(lastError);
        }
        return std::nullopt;
    };

    if (const auto candidate = recovery_->defaultsCandidate(app)) {
        if (auto read = attempt(*candidate)) {
            return read;
        }
    }

    const auto homebrew = recovery_->homebrewCandidate(app, stop);
    throwIfStopped(stop);
    if (homebrew) {
        if (auto read = attempt(*homebrew)) {
            return read;
        }
    }

    const auto candidates = recovery_->executableCandidates(app);
    if (candidates.empty()) {
        return failOrNone();
    }
    const bool anyStable = std::any_of(candidates.begin(), candidates.end(),
                                       [](const Found& c) { return !c.channel; });
    if (!anyStable) {
        for (const auto& candidate : candidates) {
            if (auto read = attempt(candidate)) {
                return read;
            }
        }
        return failOrNone();
    }

    std::optional<RemoteRelease> stable;
    for (const auto& candidate : candidates) {
        if (!candidate.channel && (stable = attempt(candidate))) {
            break;
        }
    }
    std::optional<RemoteRelease> beta;
    if (preferenceFor(app.id) == SourceChannelPreference::beta) {
        for (const auto& candidate : candidates) {
            if (!candidate.channel) {
                continue;
            }
            auto read = attempt(candidate);
            if (read && (!beta || isNewerRelease(*read, *beta))) {
                beta = std::move(read);
            }
        }
    }
    if (auto answer = BetaFeedChoice::answer(stable, beta)) {
        return answer;
    }
    return failOrNone();
}

}  // namespace quellmark
