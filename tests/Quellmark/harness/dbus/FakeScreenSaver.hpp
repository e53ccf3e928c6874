#pragma once
// The screen saver service on a test bus: whether it is active (the display blanked, locked or
// asleep), read with GetActive and announced with ActiveChanged.

#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

namespace quellmark::testing {

class FakeScreenSaver final : public FakeDBusService {
  public:
    /// Starts inactive.
    explicit FakeScreenSaver(DesktopBus& bus);
    ~FakeScreenSaver() override;

    /// Sets the state and sends ActiveChanged with it.
    void setActive(bool active);

  private:
    bool active_ = false;  // guarded by stateMutex()
};

}  // namespace quellmark::testing
