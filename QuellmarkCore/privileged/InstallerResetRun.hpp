#pragma once
// A person's reset of the privileged installer: repair it in place and check that it came back
// ready. While a reset runs, no privileged batch, probe or App Store run may start: each takes and
// releases the reset lock (`waitForReset`) before it reads the installer's status.
//
// The client's status, the repair, the hearing and the component's state are given as steps, so
// the reset runs the same over the real client and in tests.
//
// Thread contract: `reset` blocks its caller for the whole repair (minutes) and must not run on
// the GUI thread; `resetForPerson` runs it on this object's reset thread and answers through a
// future. Resets run one at a time. Every reset thread is joined before the object is destroyed.

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuellmarkCore/privileged/InstallerAddJournal.hpp"
#include "QuellmarkCore/privileged/InstallerRouteNotes.hpp"
#include "QuellmarkCore/privileged/PasswordPromise.hpp"

namespace quellmark {

struct InstallerResetSteps {
    /// The client's status is `ready`.
    std::function<bool()> isReady;
    /// Adds the installer again, repairing it in place.
    std::function<InstallerAddOutcome()> repair;
    /// Records what this launch heard from the installer.
    std::function<void(InstallerHearing)> hear;
    /// This build has a stable signing identity.
    std::function<bool()> hasStableIdentity;
    /// The component's state is now `ready` or `outdated`.
    std::function<bool()> isReadyOrOutdated;
    /// The installer build launchd starts (for the log).
    std::function<std::string()> runningBuild;
};

class InstallerResetRun {
  public:
    explicit InstallerResetRun(InstallerResetSteps steps);
    ~InstallerResetRun();
    InstallerResetRun(const InstallerResetRun&) = delete;
    InstallerResetRun& operator=(const InstallerResetRun&) = delete;

    /// Runs `reset` on the reset thread; the future holds its ending. Never throws from the reset.
    std::future<InstallerReset::Ending> resetForPerson();
    /// The reset itself, holding the reset lock until it returns. A step that throws ends it as
    /// `failed`.
    InstallerReset::Ending reset();
    /// Returns once no reset runs; every other entry point of the client calls it first.
    void waitForReset();

  private:
    InstallerReset::Ending resetHoldingLock();

    InstallerResetSteps steps_;
    std::mutex resetLock_;
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
};

}  // namespace quellmark
