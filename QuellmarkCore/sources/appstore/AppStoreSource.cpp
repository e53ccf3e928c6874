#include "QuellmarkCore/sources/appstore/AppStoreSource.hpp"

#include <unicode/locid.h>

#include <algorithm>

#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

bool storeVersionIsNewer(std::string_view candidate, std::string_view installed) {
    return AppVersion::compare(candidate, installed) == ComparisonResult::descending;
}

}  // namespace

AppStoreSource::AppStoreSource(Settings settings) : settings_(std::move(settings)) {
    settings_.region = unicode::uppercased(settings_.region);
    if (!settings_.clock) {
        settings_.clock = Clock::system();
    }
    if (settings_.pool == nullptr) {
        settings_.pool = &TaskPool::shared();
    }
}

AppStoreSource::~AppStoreSource() {
    std::vector<Task<Answer>> started;
    {
        std::lock_guard lock(mutex_);
        started.swap(started_);
    }
    cancelAndJoin(started);
}

std::string AppStoreSource::localeRegion() {
    const char* country = icu::Locale::getDefault().getCountry();
    if (country == nullptr || *country == '\0') {
        return "US";
    }
    return unicode::uppercased(country);
}

bool AppStoreSource::needsAppleSilicon(const AppStoreOfferLedger::WaitingUpdate& waiting,
                                       std::string_view version, std::string_view architecture) {
    return architecture != "arm64" && waiting.macRunsOnIntel == false && waiting.macVersion &&
           AppVersion::compare(*waiting.macVersion, version) == ComparisonResult::same;
}

bool AppStoreSource::isFresh(Monotonic at) const {
    return settings_.clock->monotonicNow() - at < settings_.cacheLifetime;
}

std::optional<AppStoreOfferLedger> AppStoreSource::ledger(std::stop_token stop) {
    const Monotonic startedAt = settings_.clock->monotonicNow();
    const std::optional<Date> before =
        settings_.listCheckedAt ? settings_.listCheckedAt() : std::nullopt;
    {
        std::lock_guard lock(mutex_);
        // A missing check time never makes the reading stale; a changed one always does.
        if (offers_ && startedAt - offers_->at < settings_.cacheLifetime &&
            (!before || before == offers_->checked)) {
            return offers_->ledger;
        }
    }
    auto read = settings_.readOffers ? settings_.readOffers(stop) : std::nullopt;
    if (stop.stop_requested()) {
        // A reading cut short says nothing about the agent; it must not stand for an hour.
        throw CancelledError();
    }
    const std::optional<Date> after =
        settings_.listCheckedAt ? settings_.listCheckedAt() : std::nullopt;
    std::lock_guard lock(mutex_);
    offers_ = OffersReading{read, startedAt, before == after ? before : std::nullopt};
    return read;
}

std::optional<RemoteRelease> AppStoreSource::releaseFromThisMac(const InstalledApp& app,
                                                                bool isWrapped, StoreLookupGap gap,
                                                                std::stop_token stop) {
    const auto offers = ledger(stop);
    if (!offers) {
        return std::nullopt;
    }
    const auto waiting = offers->waitingUpdate(app.bundleID);
    if (!waiting) {
        return std::nullopt;
    }
    const auto& version = isWrapped ? waiting->iOSVersion : waiting->macVersion;
    if (!version) {
        return std::nullopt;
    }
    RemoteRelease release;
    release.latestVersion = *version;
    release.fileSizeBytes = isWrapped ? waiting->iOSSizeBytes : waiting->macSizeBytes;
    release.storeID = waiting->storeID;
    release.stability = ReleaseStability::stable;
    release.isSelfUpdating = false;
    release.storeLookupGap = gap;
    if (needsAppleSilicon(*waiting, *version, settings_.architecture)) {
        release.needsAppleSilicon = true;
    }
    if (isWrapped) {
        release.storeRecordIsIOSApp = true;
        release.storeOffer = StoreOfferVerdict::offeredHere;
    }
    return release;
}

std::optional<RemoteRelease> AppStoreSource::settle(const Outcome& outcome, const InstalledApp& app,
                                                    bool isWrapped,
                                                    std::optional<Monotonic> judgedBy,
                                                    std::stop_token stop) {
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
        try {
            std::rethrow_exception(*error);
        } catch (const CancelledError&) {
            throw;
        } catch (...) {
        }
        if (auto fallback =
                releaseFromThisMac(app, isWrapped, StoreLookupGap::lookupFailed, stop)) {
            return fallback;
        }
        std::rethrow_exception(*error);
    }
    const Answer& answer = std::get<Answer>(outcome);
    if (const auto* gap = std::get_if<StoreLookupGap>(&answer.value)) {
        if (auto fallback = releaseFromThisMac(app, isWrapped, *gap, stop)) {
            return fallback;
        }
        if (*gap == StoreLookupGap::macPageUnreadable) {
            throw AppStoreLookupError::macPageUnreadable();
        }
        return std::nullopt;
    }
    RemoteRelease release = std::get<RemoteRelease>(answer.value);
    if (!isWrapped) {
        const bool newer = storeVersionIsNewer(release.latestVersion, app.shortVersion);
        if (settings_.architecture != "arm64" && !release.needsAppleSilicon.value_or(false) &&
            newer) {
            if (const auto offers = ledger(stop)) {
                const auto waiting = offers->waitingUpdate(app.bundleID);
                if (waiting &&
                    needsAppleSilicon(*waiting, release.latestVersion, settings_.architecture)) {
                    release.needsAppleSilicon = true;
                }
            }
        }
        if (!release.storeOffer && newer) {
            if (const auto offers = ledger(stop)) {
                const auto verdict = offers->verdictForMacApp(app.bundleID, release.storeReleasedAt,
                                                              settings_.clock->now());
                if (verdict == StoreOfferVerdict::notOfferedHere) {
                    release.storeOffer = verdict;
                }
            }
        }
    }
    std::lock_guard lock(mutex_);
    std::optional<Monotonic> list = judgedBy;
    if (!isWrapped) {
        list = offers_ ? std::optional<Monotonic>(offers_->at) : std::nullopt;
    }
    cache_.insert_or_assign(app.id, CacheEntry{release, settings_.clock->monotonicNow(), list});
    return release;
}

AppStoreSource::Outcome AppStoreSource::outcomeOf(const Task<Answer>& task, std::stop_token stop) {
    try {
        return task.waitUnlessStopped(stop);
    } catch (const CancelledError&) {
        if (stop.stop_requested()) {
            throw;
        }
        return std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
}

std::optional<RemoteRelease> AppStoreSource::latestRelease(const InstalledApp& app,
                                                           std::stop_token stop,
                                                           const SourceContext& context) {
    const std::string& key = app.id;
    std::optional<std::optional<Monotonic>> doubtfulList;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = cache_.find(key);
            found != cache_.end() && isFresh(found->second.at)) {
            const auto& offer = found->second.release.storeOffer;
            if (!offer || *offer == StoreOfferVerdict::offeredHere) {
                return found->second.release;
            }
            doubtfulList = found->second.list;
        }
    }
    if (doubtfulList) {
        // A doubtful verdict holds only as long as the ledger reading it rests on.
        ledger(stop);
        std::lock_guard lock(mutex_);
        const std::optional<Monotonic> offersAt =
            offers_ ? std::optional<Monotonic>(offers_->at) : std::nullopt;
        const auto found = cache_.find(key);
        if (found != cache_.end() && isFresh(found->second.at)) {
            if (offersAt == found->second.list) {
                return found->second.release;
            }
            cache_.erase(found);
        }
    }

    const bool isWrapped = settings_.isWrapped && settings_.isWrapped(app.path);

    std::optional<Task<Answer>> joined;
    {
        std::lock_guard lock(mutex_);
        if (const auto running = inFlight_.find(key); running != inFlight_.end()) {
            joined = running->second;
        }
    }
    if (joined) {
        return settle(outcomeOf(*joined, stop), app, isWrapped, std::nullopt, stop);
    }

    LookupInputs inputs;
    inputs.now = settings_.clock->now();
    inputs.hourStamp = hourStamp(inputs.now);
    inputs.lookupBase = settings_.lookupBase;
    inputs.key = key;
    inputs.region = settings_.region;
    inputs.client = settings_.client;
    inputs.isWrapped = isWrapped;
    inputs.bundleID = app.bundleID;
    inputs.installedVersion = app.shortVersion;
    inputs.runningOS = settings_.runningOS;
    inputs.runsOnIntel = settings_.architecture != "arm64";
    inputs.hasStoreReleaseID = app.storeReleaseID.has_value();
    inputs.request.app = context.app ? context.app : std::optional<std::string>(app.bundleID);
    std::optional<Monotonic> judgedBy;
    if (isWrapped) {
        inputs.ledger = ledger(stop);
        std::lock_guard lock(mutex_);
        judgedBy = offers_ ? std::optional<Monotonic>(offers_->at) : std::nullopt;
    }
    // The lookup holds copies only, so it may outlive this call; the source joins it at the end.
    Task<Answer> task = settings_.pool->submit(
        [inputs = std::move(inputs)](std::stop_token own) { return lookUpAnswer(inputs, own); });
    {
        std::lock_guard lock(mutex_);
        std::erase_if(started_, [](const Task<Answer>& each) { return each.ready(); });
        started_.push_back(task);
        inFlight_.insert_or_assign(key, task);
    }
    struct ForgetLookup {
        AppStoreSource& source;
        const std::string& key;
        const Task<Answer>& task;
        ~ForgetLookup() {
            std::lock_guard lock(source.mutex_);
            const auto running = source.inFlight_.find(key);
            // Another caller may have put its own lookup in place meanwhile; that one stays.
            if (running != source.inFlight_.end() && running->second.token() == task.token()) {
                source.inFlight_.erase(running);
            }
        }
    } forget{*this, key, task};
    return settle(outcomeOf(task, stop), app, isWrapped, judgedBy, stop);
}

}  // namespace quellmark
