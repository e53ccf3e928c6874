#include "QuellmarkCore/install/SignatureCache.hpp"

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

namespace quellmark {

namespace {

SignatureCache::Time dateOf(const struct stat& info) {
    return SignatureCache::Time(std::chrono::duration_cast<SignatureCache::Time::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace

struct SignatureCache::State {
    struct Entry {
        std::optional<Stamp> stamp;
        SignatureState state;
    };
    struct Flight {
        std::optional<Stamp> stamp;
        Task<SignatureState> task;
        std::uint64_t number = 0;
    };

    Read read;
    TaskPool* pool = nullptr;
    mutable std::mutex mutex;
    std::map<std::string, Entry> entries;
    std::map<std::string, Flight> inFlight;
    std::uint64_t nextFlight = 0;
};

SignatureCache::SignatureCache(Read read, TaskPool* pool) : state_(std::make_shared<State>()) {
    state_->read = std::move(read);
    state_->pool = pool != nullptr ? pool : &TaskPool::shared();
}

SignatureCache& SignatureCache::shared() {
    static SignatureCache* cache = new SignatureCache([](const std::filesystem::path& bundle) {
        return TrustPolicy::systemState(SignatureTools::over(MacTools::live()), bundle);
    });
    return *cache;
}

std::optional<SignatureCache::Stamp> SignatureCache::stamp(const std::filesystem::path& bundle) {
    struct stat folder {};
    if (::lstat(bundle.c_str(), &folder) != 0) {
        return std::nullopt;
    }
    const auto executable = TrustPolicy::mainExecutable(bundle);
    struct stat code {};
    if (!executable || ::lstat(executable->c_str(), &code) != 0) {
        return std::nullopt;
    }
    return Stamp{dateOf(folder), static_cast<std::int64_t>(folder.st_dev),
                 static_cast<std::int64_t>(folder.st_ino), dateOf(code)};
}

std::optional<SignatureState> SignatureCache::cached(const std::filesystem::path& bundle) const {
    const auto now = stamp(bundle);
    if (!now) {
        return std::nullopt;
    }
    std::lock_guard lock(state_->mutex);
    const auto it = state_->entries.find(bundle.string());
    if (it == state_->entries.end() || it->second.stamp != now) {
        return std::nullopt;
    }
    return it->second.state;
}

SignatureState SignatureCache::state(const std::filesystem::path& bundle, std::stop_token stop) {
    const std::string path = bundle.string();
    while (true) {
        const auto before = stamp(bundle);
        Task<SignatureState> task;
        bool joining = false;
        {
            std::lock_guard lock(state_->mutex);
            if (const auto it = state_->entries.find(path);
                before && it != state_->entries.end() && it->second.stamp == before) {
                return it->second.state;
            }
            if (const auto it = state_->inFlight.find(path); it != state_->inFlight.end()) {
                task = it->second.task;
                joining = it->second.stamp == before;
            } else {
                const std::uint64_t number = ++state_->nextFlight;
                std::shared_ptr<State> shared = state_;
                task = state_->pool->submit([shared, bundle, path, before,
                                             number](std::stop_token) {
                    SignatureState result{SignatureState::Unknown{}};
                    try {
                        result = shared->read(bundle);
                    } catch (const std::exception&) {
                        // A reader that cannot say leaves the signature unknown.
                    }
                    const auto after = stamp(bundle);
                    std::lock_guard lock(shared->mutex);
                    if (const auto it = shared->inFlight.find(path);
                        it != shared->inFlight.end() && it->second.number == number) {
                        shared->inFlight.erase(it);
                    }
                    // A bundle that changed during its read keeps nothing from it; an unknown
                    // state is no fact about the bundle, so the next question asks again.
                    const bool unknown =
                        std::holds_alternative<SignatureState::Unknown>(result.value);
                    if (after == before && !unknown) {
                        shared->entries.insert_or_assign(path, State::Entry{before, result});
                    }
                    return result;
                });
                state_->inFlight.insert_or_assign(path, State::Flight{before, task, number});
                joining = true;
            }
        }
        if (joining) {
            return task.waitUnlessStopped(stop);
        }
        // A read of an older form of the bundle is under way: one read per path at a time, so
        // wait for it to end and ask again.
        try {
            task.waitUnlessStopped(stop);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
        }
    }
}

}  // namespace quellmark
