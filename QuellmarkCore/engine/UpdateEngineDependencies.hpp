#pragma once
// Everything the update engine is given instead of reaching into the rest of the program: one
// interface per stage an update passes through (UpdateEngineStages.hpp) and the two clocks. The
// engine copies the record once, when it is made, and calls nothing of that kind in any other way.
//
// Every stage is required: the engine refuses a record that lacks one (`missingOperations` names
// them), so a wiring gap shows at start-up, not as a quiet no-op.
//
// Thread contract: a value; copies share their stages. Every operation may be called from any
// thread.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "QuellmarkCore/engine/UpdateEngineStages.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdateEngineDependencies {
    using Location = engine_stage::Location;
    using Run = engine_stage::Run;
    using Progress = engine_stage::Progress;
    using Error = engine_stage::Error;

    /// The system's monotonic uptime in seconds.
    static double uptimeSeconds();

    std::shared_ptr<EngineFetchStage> fetch;
    std::shared_ptr<EngineUnpackStage> unpack;
    std::shared_ptr<EngineJudgeStage> judge;
    std::shared_ptr<EngineInstallStage> install;
    std::shared_ptr<EngineRememberStage> remember;
    std::shared_ptr<EnginePersonStage> person;
    /// The engine's monotonic clock in seconds (stage timing).
    std::function<double()> now = uptimeSeconds;
    /// The wall clock, only for dates that are stored (when a refusal was judged).
    std::function<Date()> wallClock = [] { return std::chrono::system_clock::now(); };

    /// The names of the stages (and clocks) that are not set, in declaration order.
    std::vector<std::string_view> missingOperations() const;
};

}  // namespace quellmark
