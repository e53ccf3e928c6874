#pragma once
// The program's own update runs as they stand, by application id, so that a version rise one of
// them caused is not taken for an update made outside the program, and so that what is still
// running is left alone by the tidying of backups. The controller replaces the whole map every
// time its run states change.
//
// Thread contract: every member may be called from any thread; one lock guards the map.

#include <mutex>
#include <set>
#include <string>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark {

class InstallsUnderway {
  public:
    /// Replaces the stored map as a whole.
    void update(AppUpdateStates states);
    /// The ids whose run is still going (any state but a finished one).
    std::set<std::string> inFlight() const;
    /// One of the program's runs accounts for the application's current reading: it is still
    /// going, or it installed the version the application now carries.
    bool claims(const InstalledApp& app) const;

  private:
    mutable std::mutex lock_;
    AppUpdateStates states_;
};

}  // namespace quellmark
