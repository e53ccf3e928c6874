#pragma once
// The network manager on a test bus, as far as the program asks it: whether the connection is
// metered (limited). The real service is on the system bus; code under test gets this bus's
// connection instead.

#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

namespace quellmark::testing {

class FakeNetworkManager final : public FakeDBusService {
  public:
    /// Starts with Metered unknown.
    explicit FakeNetworkManager(DesktopBus& bus);
    ~FakeNetworkManager() override;

    /// Sets Metered (desktop::networkmanager::kMetered…) and announces the change.
    void setMetered(quint32 metered);
};

}  // namespace quellmark::testing
