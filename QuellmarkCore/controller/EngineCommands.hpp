#pragma once
// The commands the person's gestures send to the update engine (hand over updates, cancel one,
// cancel several, the pause changed, an update goes on elsewhere), run off the main thread in
// the order they were given, so a Stop pressed right after Update never overtakes it.
//
// Thread rule: `post` and `drain` from the main thread; every command runs on one serial queue
// on the task pool, one at a time, in the order posted, and holds the engine, never the
// controller. The destructor waits for every command posted, so none outlives its owner.

#include <functional>
#include <memory>

#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class ControllerEngine;

class EngineCommands {
  public:
    using Command = std::function<void(ControllerEngine&)>;

    explicit EngineCommands(std::shared_ptr<ControllerEngine> engine);
    ~EngineCommands();
    EngineCommands(const EngineCommands&) = delete;
    EngineCommands& operator=(const EngineCommands&) = delete;

    /// Runs the command after every command posted before it. A command that throws is logged
    /// and the next one runs.
    void post(Command command);
    /// Returns once every command posted so far has run.
    void drain();

  private:
    std::shared_ptr<ControllerEngine> engine_;
    SerialQueue queue_;
};

}  // namespace quellmark
