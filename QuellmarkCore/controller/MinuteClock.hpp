#pragma once
// The minute views show relative times against ("2 minutes ago"): one observable time that the
// controller's clock moves at every tick, so views read again once a minute and never by
// themselves.
//
// Thread contract: the main thread only; `willChange` is emitted there, before the change.

#include <utility>

#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Signal.hpp"

namespace quellmark {

class MinuteClock {
  public:
    explicit MinuteClock(Date minute) : minute_(minute) {}
    MinuteClock(const MinuteClock&) = delete;
    MinuteClock& operator=(const MinuteClock&) = delete;

    Date minute() const noexcept { return minute_; }
    void setMinute(Date minute) {
        willChange_.emit();
        minute_ = minute;
    }
    Signal<>& willChange() noexcept { return willChange_; }

  private:
    Date minute_;
    Signal<> willChange_;
};

}  // namespace quellmark
