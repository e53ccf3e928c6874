#pragma once
// What the controller asks of the update engine besides its state stream: the records that go
// with each snapshot (read together, so they belong to one moment), the updates a person starts,
// the cancelling of a run's applications, and the run's pause. `over(env)` adapts the environment's engine, made on first
// use; tests give one of their own.
//
// Thread contract: `records` is called on the engine observer's thread, `enqueue`, the
// cancels and `pauseChanged` on the task pool, `runPause` on the main thread; an implementation takes calls
// from any thread.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/EnginePolicy.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/runs/RunPause.hpp"

namespace quellmark {

class AppEnvironment;

struct EngineRecords {
    std::map<std::string, UpdateRunDiagnostic> diagnostics;
    /// The build an install left on disk.
    std::map<std::string, std::string> landedBuilds;
    /// Who started each application's update.
    std::map<std::string, StartedBy> runStarts;

    friend bool operator==(const EngineRecords&, const EngineRecords&) = default;
};

class ControllerEngine {
  public:
    virtual ~ControllerEngine() = default;
    /// Throws when the engine cannot be made.
    virtual EngineRecords records() = 0;
    virtual void cancel(const std::string& id) = 0;
    virtual void cancelAll(const std::vector<std::string>& ids) = 0;
    /// The run's pause; none when the engine cannot be made.
    virtual std::shared_ptr<RunPause> runPause() = 0;
    /// Tells the engine that the pause changed, so it holds or continues its queue.
    virtual void pauseChanged() = 0;
    /// Hands a person's updates to the engine; the vendor's installer is used at once for the
    /// applications in `preferHandoffFor`.
    virtual void enqueue(const std::vector<AvailableUpdate>& updates, const EnginePolicy& policy,
                         const std::set<std::string>& preferHandoffFor) = 0;
    /// Records that the application's update goes on outside the engine (the App Store, a
    /// terminal). An engine that keeps no such record ignores it.
    virtual void noteContinuation(const std::string& /*id*/, UpdateRunDiagnostic::Stage /*stage*/,
                                  const std::string& /*summary*/,
                                  std::optional<std::string> /*nextAction*/,
                                  std::optional<std::string> /*technicalDetail*/) {}

    /// Over the environment's engine; holds the environment weakly.
    static std::shared_ptr<ControllerEngine> over(std::weak_ptr<AppEnvironment> env);
};

}  // namespace quellmark
