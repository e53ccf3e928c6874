#pragma once
// Hand-written stand-ins for the scan coordinator's collaborators: a listing, a resolver and a
// Homebrew inventory that count calls (and calls in flight) and can hold a call until the test
// lets it go, so races are arranged by latches rather than by sleeping.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "ChangeWaiting.hpp"
#include "CoordinatorTesting.hpp"
#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanInventory.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanListing.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResolving.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark::testing {

/// Calls that arrive wait until the test opens the gate (for all) or releases them by key.
/// Arrivals are counted, so the test can wait until the code under test is held there.
class Gate {
  public:
    explicit Gate(bool closed = false) : closed_(closed) {}

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void open() {
        std::lock_guard lock(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    void release(const std::string& key) {
        std::lock_guard lock(mutex_);
        released_.insert(key);
        changed_.notify_all();
    }

    /// Arrives under `key`; waits while closed and the key is not released. A stop ends the wait
    /// with CancelledError, as the real collaborators do.
    void pass(const std::string& key, std::stop_token stop = {}) {
        TaskPool::BlockingScope blocking;
        std::unique_lock lock(mutex_);
        arrived_.push_back(key);
        ++waiting_;
        changed_.notify_all();
        const bool through = changed_.wait_for(
            lock, stop, kPatience, [&] { return !closed_ || released_.count(key) > 0; });
        --waiting_;
        changed_.notify_all();
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        if (!through) {
            ADD_FAILURE() << "a call waited at the gate for ever: " << key;
        }
    }

    /// Waits until `count` calls are held at the gate at once.
    bool waitForWaiting(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return waiting_ >= count; });
    }
    /// Waits until `count` calls arrived in all.
    bool waitForArrivals(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return arrived_.size() >= count; });
    }
    std::vector<std::string> arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool closed_;
    std::set<std::string> released_;
    std::vector<std::string> arrived_;
    std::size_t waiting_ = 0;
};

class FakeListing final : public ScanListing {
  public:
    /// Every listed application is also a bundle on "disk" at its path.
    void install(const InstalledApp& app) {
        std::lock_guard lock(mutex_);
        std::erase_if(apps_, [&](const InstalledApp& a) { return a.id == app.id; });
        apps_.push_back(app);
        bundles_[app.path.filePath().string()] = app;
    }
    /// Only the bundle on disk changes; the next listing shows it too.
    void replaceBundle(const InstalledApp& app) { install(app); }
    void removeBundle(const std::string& id) {
        std::lock_guard lock(mutex_);
        for (auto it = apps_.begin(); it != apps_.end(); ++it) {
            if (it->id == id) {
                bundles_.erase(it->path.filePath().string());
                apps_.erase(it);
                return;
            }
        }
    }
    /// Called (under the listing's lock) by every listing; a test makes it throw.
    std::function<void()> failsWith;

    void setReceipt(const std::string& path, CaskroomEntry entry) {
        std::lock_guard lock(mutex_);
        receipts_[path] = std::move(entry);
    }

    std::vector<InstalledApp> list(const std::vector<Path>& directories,
                                   const std::vector<Path>&) override {
        int call = 0;
        {
            std::lock_guard lock(mutex_);
            call = ++lists_;
            listedFolders_.push_back(directories);
        }
        gate.pass("list#" + std::to_string(call));
        std::lock_guard lock(mutex_);
        if (failsWith) {
            failsWith();
        }
        return apps_;
    }
    std::optional<InstalledApp> read(const Path& bundle) override {
        std::lock_guard lock(mutex_);
        ++reads_;
        const auto found = bundles_.find(bundle.string());
        if (found == bundles_.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    CaskroomEntry caskroom(const Path& canonicalBundle) override {
        std::lock_guard lock(mutex_);
        const auto found = receipts_.find(canonicalBundle.string());
        return found == receipts_.end() ? CaskroomEntry{} : found->second;
    }

    int lists() const {
        std::lock_guard lock(mutex_);
        return lists_;
    }
    std::vector<std::vector<Path>> listedFolders() const {
        std::lock_guard lock(mutex_);
        return listedFolders_;
    }

    Gate gate;

  private:
    mutable std::mutex mutex_;
    std::vector<InstalledApp> apps_;
    std::map<std::string, InstalledApp> bundles_;
    std::map<std::string, CaskroomEntry> receipts_;
    int lists_ = 0;
    int reads_ = 0;
    std::vector<std::vector<Path>> listedFolders_;
};

class FakeResolver final : public ScanResolving {
  public:
    using Answer = std::function<Resolution(const InstalledApp&)>;

    /// Up to date through the developer's feed, unless told otherwise per row ID.
    static Resolution upToDate(const InstalledApp& app) {
        return {AppStatus::UpToDate{app, UpdateChannel::sparkle}, {}, {}, std::nullopt};
    }
    static Resolution failed(const InstalledApp& app) {
        return {AppStatus::CheckFailed{app, "the feed could not be read"},
                {"sparkle"},
                {},
                std::nullopt};
    }
    static Resolution uncovered(const InstalledApp& app) {
        return {AppStatus::Uncovered{app}, {}, {}, std::nullopt};
    }

    void answer(const std::string& id, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[id] = std::move(answer);
    }
    void answerAll(Answer answer) {
        std::lock_guard lock(mutex_);
        fallback_ = std::move(answer);
    }
    /// Only calls this accepts wait at the gate (all of them when unset).
    void holdOnly(std::function<bool(const InstalledApp&, const Options&)> hold) {
        std::lock_guard lock(mutex_);
        hold_ = std::move(hold);
    }
    /// Runs inside each resolution, after the gate: a bundle can change under the resolver.
    void during(std::function<void(const InstalledApp&, int call)> hook) {
        std::lock_guard lock(mutex_);
        during_ = std::move(hook);
    }

    Resolution resolve(const InstalledApp& app, const Options& options,
                       std::stop_token stop) override {
        Answer answer;
        std::function<void(const InstalledApp&, int)> hook;
        bool held = true;
        int call = 0;
        {
            std::lock_guard lock(mutex_);
            call = ++calls_[app.id];
            afresh_.push_back(options.asksGitHubAfresh);
            maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
            const auto found = answers_.find(app.id);
            answer = found != answers_.end() ? found->second : fallback_;
            hook = during_;
            held = !hold_ || hold_(app, options);
        }
        struct Leave {
            FakeResolver& self;
            ~Leave() {
                std::lock_guard lock(self.mutex_);
                --self.inFlight_;
            }
        } leave{*this};
        if (held) {
            gate.pass(app.id + "#" + std::to_string(call), stop);
        }
        if (hook) {
            hook(app, call);
        }
        Resolution resolution = answer ? answer(app) : upToDate(app);
        std::lock_guard lock(mutex_);
        finished_.push_back(app.id);
        return resolution;
    }
    Probe probe(const InstalledApp& app, std::stop_token) override {
        return {AppStatus::Uncovered{app}, true};
    }
    std::vector<RemoteRelease> releaseHistory(const InstalledApp&, std::stop_token) override {
        RemoteRelease release;
        release.latestVersion = "2.0";
        return {release};
    }

    int calls(const std::string& id) const {
        std::lock_guard lock(mutex_);
        const auto found = calls_.find(id);
        return found == calls_.end() ? 0 : found->second;
    }
    int totalCalls() const {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [id, count] : calls_) {
            total += count;
        }
        return total;
    }
    int inFlight() const {
        std::lock_guard lock(mutex_);
        return inFlight_;
    }
    int maxInFlight() const {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }
    std::vector<bool> afresh() const {
        std::lock_guard lock(mutex_);
        return afresh_;
    }
    std::vector<std::string> finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    Gate gate;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    Answer fallback_;
    std::function<void(const InstalledApp&, int)> during_;
    std::function<bool(const InstalledApp&, const Options&)> hold_;
    std::map<std::string, int> calls_;
    std::vector<bool> afresh_;
    std::vector<std::string> finished_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
};

class FakeInventory final : public ScanInventory {
  public:
    void setState(HomebrewInventoryState state) {
        std::lock_guard lock(mutex_);
        state_ = std::move(state);
    }
    /// Runs inside each read, before it answers.
    void during(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        during_ = std::move(hook);
    }

    HomebrewInventoryState read(std::stop_token) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            ++reads_;
            hook = during_;
        }
        if (hook) {
            hook();
        }
        std::lock_guard lock(mutex_);
        return state_;
    }
    void adopt(const HomebrewInventory& inventory, std::stop_token) override {
        std::lock_guard lock(mutex_);
        adopted_.push_back(inventory);
    }

    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    std::vector<HomebrewInventory> adopted() const {
        std::lock_guard lock(mutex_);
        return adopted_;
    }

  private:
    mutable std::mutex mutex_;
    HomebrewInventoryState state_;
    std::function<void()> during_;
    int reads_ = 0;
    std::vector<HomebrewInventory> adopted_;
};

class RecordingConnectionLog final : public ConnectionLog {
  public:
    void note(const TransferMetrics&, const ConnectionRoute&,
              const std::optional<std::string>&) noexcept override {}
    void beginCheck() noexcept override {
        std::lock_guard lock(mutex_);
        events_.push_back("begin");
    }
    void finishCheck(const CheckAnswers& answers) noexcept override {
        std::lock_guard lock(mutex_);
        events_.push_back("finish");
        answers_ = answers;
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    CheckAnswers answers() const {
        std::lock_guard lock(mutex_);
        return answers_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    CheckAnswers answers_;
};

}  // namespace quellmark::testing
