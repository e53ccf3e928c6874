#pragma once
// A `UrlLauncher` that records what the Opener handed it instead of opening it.
#include <string>
#include <vector>

#include "Quellmark/platform/Opener.hpp"

namespace quellmark::testing {

class LaunchRecorder final : public UrlLauncher {
  public:
    /// `succeeds`: what the desktop answers for every address.
    explicit LaunchRecorder(bool succeeds = true) : succeeds_(succeeds) {}
    bool launch(const std::string& address) override {
        launched.push_back(address);
        return succeeds_;
    }
    std::vector<std::string> launched;

  private:
    bool succeeds_;
};

}  // namespace quellmark::testing
