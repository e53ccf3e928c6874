#pragma once
// The verdict of one check for one installed application: up to date, an update available,
// looked after by someone else, updating itself, the check failed, or no source covers it.
// Stored by the scan row in separate fields, so it has no JSON form of its own.
// Thread contract: a plain value; any thread.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/ManagedSource.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

namespace quellmark {

class AppStatus {
  public:
    /// The installed version is the newest the answering source offers.
    struct UpToDate {
        InstalledApp app;
        UpdateChannel source = UpdateChannel::uncovered;
        friend bool operator==(const UpToDate&, const UpToDate&) = default;
    };
    /// A newer release is offered; the update carries the application.
    struct UpdateAvailable {
        AvailableUpdate update;
        friend bool operator==(const UpdateAvailable&, const UpdateAvailable&) = default;
    };
    struct Managed {
        InstalledApp app;
        ManagedSource by;
        friend bool operator==(const Managed&, const Managed&) = default;
    };
    struct SelfUpdating {
        InstalledApp app;
        std::optional<std::string> latest;  // the newest version known, when one is
        UpdateChannel source = UpdateChannel::uncovered;
        friend bool operator==(const SelfUpdating&, const SelfUpdating&) = default;
    };
    struct CheckFailed {
        InstalledApp app;
        std::string reason;
        friend bool operator==(const CheckFailed&, const CheckFailed&) = default;
    };
    struct Uncovered {
        InstalledApp app;
        friend bool operator==(const Uncovered&, const Uncovered&) = default;
    };
    using Value =
        std::variant<UpToDate, UpdateAvailable, Managed, SelfUpdating, CheckFailed, Uncovered>;

    AppStatus(Value value) : value_(std::move(value)) {}
    template <class Case>
    requires std::is_constructible_v<Value, Case&&> AppStatus(Case&& status)
        : value_(std::forward<Case>(status)) {}

    const Value& value() const noexcept { return value_; }

    friend bool operator==(const AppStatus&, const AppStatus&) = default;

  private:
    Value value_;
};

}  // namespace quellmark
