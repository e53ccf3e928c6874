#pragma once
// The power-source service on a test bus: whether the machine runs on battery (OnBattery) and the
// battery's charge and state, on the combined display device and on the battery device itself.
// The real service is on the system bus; code under test gets this bus's connection instead.

#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

#include <optional>

namespace quellmark::testing {

class FakeUPower final : public FakeDBusService {
  public:
    struct Battery {
        double percentage = 100;
        quint32 state = 0;  // desktop::upower::kState…
    };

    /// Starts on mains power with no battery.
    explicit FakeUPower(DesktopBus& bus);
    ~FakeUPower() override;

    /// Sets OnBattery and announces the change.
    void setOnBattery(bool onBattery);
    /// A battery with this charge and state, or none; announces the change on both devices.
    void setBattery(std::optional<Battery> battery);

  private:
    void publishBattery(const std::optional<Battery>& battery, bool announce);
    bool hasBattery_ = false;  // guarded by stateMutex()
};

}  // namespace quellmark::testing
