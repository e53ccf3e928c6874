#include "QuellmarkCore/controller/EngineCommands.hpp"

#include <exception>
#include <utility>

#include "QuellmarkCore/controller/ControllerEngine.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

EngineCommands::EngineCommands(std::shared_ptr<ControllerEngine> engine)
    : engine_(std::move(engine)) {}

EngineCommands::~EngineCommands() {
    drain();
}

void EngineCommands::post(Command command) {
    queue_.post([engine = engine_, command = std::move(command)] {
        try {
            command(*engine);
        } catch (const std::exception& error) {
            Log::category("controller").error("the engine could not be told: {}", error.what());
        } catch (...) {
            Log::category("controller").error("the engine could not be told: unknown error");
        }
    });
}

void EngineCommands::drain() {
    queue_.drain();
}

}  // namespace quellmark
