#pragma once
// Whether an application with a bundle identifier is installed, each answer remembered for 60
// seconds so rows that ask on every redraw do not search again. Entries are only overwritten.
// Thread contract: any thread; the map is touched only under its lock and the look-up runs
// outside it, so two callers that miss at once both look up and the later store wins.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {

class InstalledAnswers {
  public:
    /// True when an application with this bundle identifier is known (the scan index).
    using LookUp = std::function<bool(std::string_view bundleID)>;
    static constexpr std::chrono::seconds memory{60};

    InstalledAnswers(LookUp lookUp, std::shared_ptr<Clock> clock = Clock::system());

    bool isInstalled(std::string_view bundleID);

  private:
    struct Answer {
        bool installed = false;
        std::chrono::steady_clock::time_point at;
    };
    LookUp lookUp_;
    std::shared_ptr<Clock> clock_;
    std::mutex lock_;
    std::map<std::string, Answer, std::less<>> answers_;
};

}  // namespace quellmark
