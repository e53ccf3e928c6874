#pragma once
// What the controller asks of the scan coordinator for a full pass (`ScanTrigger` says why).
//
// Thread contract: `ScanTrigger` is a plain value. `ControllerScanning` is called from worker
// threads; `refresh` blocks, passes `stop` on and may throw `CancelledError`.

#include <memory>
#include <stop_token>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/viewmodels/ScanTrigger.hpp"

namespace quellmark {

class ScanCoordinator;

class ControllerScanning {
  public:
    virtual ~ControllerScanning() = default;
    /// The update sources changed: a running pass is stale.
    virtual void noteSourcesChanged() = 0;
    /// Runs or joins a full pass and gives the scan as stored.
    virtual ScanResult refresh(ScanTrigger trigger, std::stop_token stop) = 0;

    /// Over the program's scan coordinator.
    static std::shared_ptr<ControllerScanning> over(std::shared_ptr<ScanCoordinator> scanner);
};

}  // namespace quellmark
