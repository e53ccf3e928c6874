#pragma once
// Scripted update sources for the resolver's tests: each answers through a function the test
// gives, counts its questions, and can wait on latches so tests fix the order sources finish in.

#include "QuellmarkCore/models/UpdateSource.hpp"
#include "QuellmarkCore/sources/homebrew/VendorPageSource.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace quellmark::testing {

class ScriptedSource : public UpdateSource {
  public:
    using Answer = std::function<std::optional<RemoteRelease>(const InstalledApp&, std::stop_token,
                                                              const SourceContext&)>;
    using History = std::function<std::vector<RemoteRelease>()>;

    ScriptedSource(UpdateChannel channel, Answer answer, History history = {})
        : channel_(channel), answer_(std::move(answer)), history_(std::move(history)) {}

    UpdateChannel channel() const override { return channel_; }
    std::optional<RemoteRelease> latestRelease(const InstalledApp& app, std::stop_token stop,
                                               const SourceContext& context) override {
        ++asked;
        return answer_(app, stop, context);
    }
    std::vector<RemoteRelease> releaseHistory(const InstalledApp&, std::stop_token,
                                              const SourceContext&) override {
        ++historyAsked;
        return history_ ? history_() : std::vector<RemoteRelease>{};
    }

    std::atomic<int> asked = 0;
    std::atomic<int> historyAsked = 0;

  private:
    UpdateChannel channel_;
    Answer answer_;
    History history_;
};

inline std::shared_ptr<ScriptedSource> answering(UpdateChannel channel, RemoteRelease release) {
    return std::make_shared<ScriptedSource>(
        channel, [release](const InstalledApp&, std::stop_token, const SourceContext&) {
            return std::optional<RemoteRelease>(release);
        });
}

inline std::shared_ptr<ScriptedSource> silent(UpdateChannel channel) {
    return std::make_shared<ScriptedSource>(
        channel, [](const InstalledApp&, std::stop_token, const SourceContext&) {
            return std::optional<RemoteRelease>();
        });
}

template <class Error>
std::shared_ptr<ScriptedSource> throwing(UpdateChannel channel, Error error) {
    return std::make_shared<ScriptedSource>(
        channel,
        [error](const InstalledApp&, std::stop_token,
                const SourceContext&) -> std::optional<RemoteRelease> { throw error; });
}

class FixedVendorPage : public VendorPageSource {
  public:
    explicit FixedVendorPage(std::optional<Url> page) : page_(std::move(page)) {}
    std::optional<Url> vendorPage(const InstalledApp&, std::stop_token) override {
        ++asked;
        return page_;
    }
    std::atomic<int> asked = 0;

  private:
    std::optional<Url> page_;
};

}  // namespace quellmark::testing
