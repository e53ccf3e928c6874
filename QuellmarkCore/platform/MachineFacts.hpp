#pragma once
// Facts about the machine that decide which releases can run here: whether the processor is
// Apple silicon (the named system setting "hw.optional.arm64") and the running macOS version.
//
// Callers ask `MachineFacts::current()`. On this host it is `hostMachineFacts()`: the arm64
// setting reads 1 on a 64-bit ARM processor and cannot be read elsewhere (as on an Intel Mac,
// which has no such setting); the macOS version is read from
// "/System/Library/CoreServices/SystemVersion.plist" under the platform root, and is absent when
// that file is missing or unreadable, which is what a machine that runs no macOS reports.
// Tests put a `FixedMachineFacts` in place so both the Apple-silicon and the Intel branches run.
//
// Thread contract: every function may be called from any thread. `current()` and
// `setCurrentForTesting()` share one mutex-guarded pointer; the facts objects are immutable.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quellmark {

/// An operating-system version as the process reports it.
struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

class MachineFacts {
  public:
    virtual ~MachineFacts() = default;

    /// "hw.optional.arm64" read as a 32-bit integer; nullopt when the read fails.
    virtual std::optional<std::int32_t> arm64Setting() const = 0;
    /// The running macOS version; nullopt where it cannot be told.
    virtual std::optional<OperatingSystemVersion> operatingSystemVersion() const = 0;

    /// The setting reads 1. A failed read counts as an Intel Mac.
    bool runsOnAppleSilicon() const { return arm64Setting() == 1; }

    /// The facts of this machine, or those a test put in place.
    static std::shared_ptr<const MachineFacts> current();
    /// Puts `facts` in place for `current()`; nullptr restores the host's facts.
    static void setCurrentForTesting(std::shared_ptr<const MachineFacts> facts);
};

/// Facts given outright.
class FixedMachineFacts final : public MachineFacts {
  public:
    FixedMachineFacts(std::optional<std::int32_t> arm64,
                      std::optional<OperatingSystemVersion> version)
        : arm64_(arm64), version_(version) {}

    std::optional<std::int32_t> arm64Setting() const override { return arm64_; }
    std::optional<OperatingSystemVersion> operatingSystemVersion() const override {
        return version_;
    }

  private:
    std::optional<std::int32_t> arm64_;
    std::optional<OperatingSystemVersion> version_;
};

/// This host's facts, read once when made.
std::shared_ptr<const MachineFacts> hostMachineFacts();

/// "14.5.2", "14.5" or "14" as a version (missing parts are 0); nullopt for anything else.
std::optional<OperatingSystemVersion> parseOperatingSystemVersion(const std::string& text);

}  // namespace quellmark
