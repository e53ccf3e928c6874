#pragma once
// Opening an application from a list: whether it may be opened now (not while it is being
// updated), what a double-click does, and whether a row's main button already opens it. Beside
// it, `OpenWindowClock::holdExpired`: whether a snooze ran out between two ticks of the minute
// clock, so that the lists must be worked out again.
// Thread contract: pure functions; any thread.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

namespace OpenApp {

enum class Availability { available, beingUpdated };
enum class Trigger { doubleClick, other };

/// What the list does: open the application with this identifier, refuse (a beep) or ignore.
class Outcome {
  public:
    struct Open {
        std::string id;
        friend bool operator==(const Open&, const Open&) = default;
    };
    struct Refuse {
        friend bool operator==(const Refuse&, const Refuse&) = default;
    };
    struct Ignore {
        friend bool operator==(const Ignore&, const Ignore&) = default;
    };
    using Value = std::variant<Open, Refuse, Ignore>;

    Outcome(Value value) : value_(std::move(value)) {}
    static Outcome open(std::string id) { return Value(Open{std::move(id)}); }
    static Outcome refuse() { return Value(Refuse{}); }
    static Outcome ignore() { return Value(Ignore{}); }
    const Value& value() const noexcept { return value_; }
    friend bool operator==(const Outcome&, const Outcome&) = default;

  private:
    Value value_;
};

/// Being updated while the engine works on it (a queued state only inside a Homebrew run), or
/// while the App Store or Microsoft AutoUpdate still runs its install; otherwise available.
Availability availability(const std::optional<AppUpdateState>& state,
                          const std::optional<UpdateRunDiagnostic>& diagnostic, bool runByHomebrew);

/// A double-click on one row opens it unless it is being updated; on several rows it refuses;
/// on none, and any other trigger, it does nothing.
Outcome primaryAction(const std::set<std::string>& ids, Trigger trigger,
                      const std::function<Availability(const std::string&)>& availability);

/// The row's main button already opens the application (the inspector then shows no separate
/// open button); never for an ignored application.
bool rowButtonOpensApp(const ScanResult::StoredStatus& status, bool ignored);

}  // namespace OpenApp

namespace OpenWindowClock {

/// Some hold's snooze ended in (`after`, `upTo`]; skips without a snooze never count.
bool holdExpired(const std::map<std::string, UpdateHold>& holds, Date after, Date upTo);

}  // namespace OpenWindowClock

}  // namespace quellmark
