#pragma once
// What the controller asks of the scan coordinator: a full pass (`ScanTrigger` says why), the
// stored scan at start, one application again, the changed applications, and the record of
// updates that landed outside the program.
//
// Thread contract: `ScanTrigger` is a plain value. `ControllerScanning` is called from worker
// threads; the blocking members pass `stop` on and may throw `CancelledError`.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "QuellmarkCore/scanning/RunningCopy.hpp"
#include "QuellmarkCore/scanning/coordinator/ElsewhereUpdates.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"
#include "QuellmarkCore/viewmodels/ScanTrigger.hpp"

namespace quellmark {

class ScanCoordinator;

class ControllerScanning {
  public:
    virtual ~ControllerScanning() = default;
    /// The update sources changed: a running pass is stale.
    virtual void noteSourcesChanged() = 0;
    /// Runs or joins a full pass and gives the scan as stored; GitHub's answers are asked for
    /// afresh when the trigger asks for that.
    virtual ScanResult refresh(ScanTrigger trigger, std::stop_token stop) = 0;

    // The members below answer "not available" until a scanner gives them: no stored scan,
    // a superseded rescan, the stored scan unchanged.

    /// The stored scan at start, with an update of the running copy recorded.
    virtual std::optional<ScanStore::Restored> restore(const std::optional<RunningCopy>& running);
    /// The stored scan, as the file holds it.
    virtual ScanStore::Shared cached();
    /// One application checked again; `beforeHomebrewRead` runs once before Homebrew is read.
    virtual SingleAppRescan::Outcome rescan(const InstalledApp& app,
                                            const std::function<void()>& beforeHomebrewRead,
                                            std::stop_token stop);
    /// The named applications and whatever changed on disk, merged into the stored scan.
    virtual ScanResult refreshChanged(const std::set<std::string>& named,
                                      std::function<void()> beforeHomebrewRead,
                                      std::stop_token stop);
    /// Records updates that landed outside the program in the stored scan. Throws
    /// `ElsewhereRecordingUnavailable` while recording is not available.
    virtual void recordElsewhereUpdates(const std::vector<ElsewhereUpdates::Move>& moves);

    /// Over the program's scan coordinator.
    static std::shared_ptr<ControllerScanning> over(std::shared_ptr<ScanCoordinator> scanner);
};

}  // namespace quellmark
