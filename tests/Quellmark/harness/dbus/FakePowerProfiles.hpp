#pragma once
// The power-profile service on a test bus: the active profile ("power-saver" is this platform's
// low power mode). The real service is on the system bus; code under test gets this bus's
// connection instead.

#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

namespace quellmark::testing {

class FakePowerProfiles final : public FakeDBusService {
  public:
    /// Starts in the balanced profile.
    explicit FakePowerProfiles(DesktopBus& bus);
    ~FakePowerProfiles() override;

    /// Sets ActiveProfile (desktop::powerprofiles::k…) and announces the change.
    void setActiveProfile(const QString& profile);
};

}  // namespace quellmark::testing
