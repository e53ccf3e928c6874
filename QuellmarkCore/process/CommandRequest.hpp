#pragma once
// One run of an external program: what to start, with which arguments and extra environment, how
// much output to keep and the limits that end it. Values are clamped when the request is made
// (negative or not-a-number durations become 0, a negative output limit becomes 0) and are
// read-only afterwards. An infinite `timeoutSeconds` sets no time limit.

#include "QuellmarkCore/process/CommandCallbacks.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

class CommandRequest {
  public:
    /// `executable` is started as given (no shell, no PATH search) and is also the program's
    /// first argument. `environment` adds to or replaces entries of this process's environment.
    CommandRequest(std::filesystem::path executable, std::vector<std::string> arguments,
                   std::map<std::string, std::string> environment, std::int64_t outputLimit,
                   double timeoutSeconds,
                   std::optional<CommandSpawnObserver> spawnObserver = std::nullopt,
                   std::optional<double> stallTimeoutSeconds = std::nullopt,
                   std::optional<CommandProgressProbe> progressProbe = std::nullopt,
                   std::optional<double> firstOutputDeadlineSeconds = std::nullopt,
                   std::optional<double> progressAllowanceSeconds = std::nullopt);

    const std::filesystem::path& executable() const noexcept { return executable_; }
    const std::vector<std::string>& arguments() const noexcept { return arguments_; }
    const std::map<std::string, std::string>& environment() const noexcept { return environment_; }
    /// Bytes kept of each output stream (the newest ones); 0 keeps nothing.
    std::int64_t outputLimit() const noexcept { return outputLimit_; }
    /// Counted from the moment the child started.
    double timeoutSeconds() const noexcept { return timeoutSeconds_; }
    const std::optional<CommandSpawnObserver>& spawnObserver() const noexcept {
        return spawnObserver_;
    }
    /// Longest time without new output or a change of the probe.
    const std::optional<double>& stallTimeoutSeconds() const noexcept {
        return stallTimeoutSeconds_;
    }
    /// Sampled only when a stall limit is set.
    const std::optional<CommandProgressProbe>& progressProbe() const noexcept {
        return progressProbe_;
    }
    /// Longest time before the first byte of output on either stream.
    const std::optional<double>& firstOutputDeadlineSeconds() const noexcept {
        return firstOutputDeadlineSeconds_;
    }
    /// How far probe progress may push the time limit back.
    const std::optional<double>& progressAllowanceSeconds() const noexcept {
        return progressAllowanceSeconds_;
    }

    friend bool operator==(const CommandRequest&, const CommandRequest&) = default;

  private:
    std::filesystem::path executable_;
    std::vector<std::string> arguments_;
    std::map<std::string, std::string> environment_;
    std::int64_t outputLimit_;
    double timeoutSeconds_;
    std::optional<CommandSpawnObserver> spawnObserver_;
    std::optional<double> stallTimeoutSeconds_;
    std::optional<CommandProgressProbe> progressProbe_;
    std::optional<double> firstOutputDeadlineSeconds_;
    std::optional<double> progressAllowanceSeconds_;
};

}  // namespace quellmark
