#pragma once
// How the session start and the rescans wait: blocking steps on the shared pool, the answer
// brought back to the main queue. Private to the controller's session and rescan sources.

#include <exception>
#include <optional>
#include <utility>

#include "QuellmarkCore/controller/ControllerScans.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

inline Log& sessionLog() {
    return Log::category("controller");
}

/// Runs `work(stop)` on the pool, tracked so the destructor cancels and joins it, then
/// `then(controller, answer)` on the main queue; the answer is none when the work failed (the
/// failure is logged). Nothing comes back once the work was cancelled or the controller is gone.
template <class T, class Work, class Then>
void UpdateController::offMain(Work work, Then then) {
    std::erase_if(scans_->rescans, [](const Task<void>& task) { return task.ready(); });
    scans_->rescans.push_back(TaskPool::shared().submit(
        [work = std::move(work), then = std::move(then), queue = deps_.mainQueue,
         weak = weak_from_this()](std::stop_token stop) mutable {
            std::optional<T> answer;
            try {
                answer.emplace(work(stop));
            } catch (const CancelledError&) {
                return;
            } catch (const std::exception& error) {
                sessionLog().error("a step of the session or a rescan failed: {}", error.what());
            } catch (...) {
                // Whatever a step throws, the step after it still runs.
                sessionLog().error("a step of the session or a rescan failed: unknown error");
            }
            if (stop.stop_requested()) {
                return;
            }
            queue->post([weak, then = std::move(then), answer = std::move(answer)]() mutable {
                if (const auto controller = weak.lock()) {
                    then(*controller, std::move(answer));
                }
            });
        }));
}

template <class F, class... Args>
bool UpdateController::use(const F& service, const char* what, Args&&... args) {
    if (service) {
        service(std::forward<Args>(args)...);
        return true;
    }
    unavailable(what);
    return false;
}

}  // namespace quellmark
