#pragma once
// Time limits for the tools an install or an install check starts, the sentence that says why an
// install was cut short, and the stop an install shares with the engine.
//
// Thread contract: `InstallLimits` and `InstallInterruption` are values. `InstallStop` guards its
// two flags with its own mutex; every member may be called from any thread.

#include "QuellmarkCore/support/Error.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quellmark {

/// The kinds of tool an install runs. `backup` and `stage` copy; `signature` and `gatekeeper`
/// check, and take turns on the process-wide `VerificationTurn`.
enum class InstallChild { backup, stage, signature, gatekeeper };

inline constexpr std::array<InstallChild, 4> kAllInstallChildren = {
    InstallChild::backup, InstallChild::stage, InstallChild::signature, InstallChild::gatekeeper};

std::string_view rawValue(InstallChild child) noexcept;
std::optional<InstallChild> installChildFromRaw(std::string_view raw) noexcept;

struct InstallLimits {
    /// Seconds a child may take before size is counted (120 when a child is missing).
    std::map<InstallChild, double> floor;
    /// Further seconds per 1,000,000,000 allocated bytes (0 when a child is missing).
    std::map<InstallChild, double> perGigabyte;

    /// The child's limit for bundles of `bytes` allocated bytes; a negative count counts as 0.
    double seconds(InstallChild child, std::int64_t bytes) const;

    /// Allocated bytes of the regular files below `root` (hidden ones included, symbolic links not
    /// followed); `root` itself is not counted, so a plain file measures 0. Unreadable entries are
    /// skipped; a missing root measures 0.
    static std::int64_t allocatedBytes(const std::filesystem::path& root);

    /// The limits the application uses.
    static const InstallLimits& standard();
    /// Every child gets `seconds`, whatever the size.
    static InstallLimits flat(double seconds);

    friend bool operator==(const InstallLimits&, const InstallLimits&) = default;
};

enum class InstallInterruptionKind { overran, stopped };

/// Why a watched child was ended: it ran past its limit, or a stop reached it.
class InstallInterruption : public KindedError<InstallInterruptionKind> {
  public:
    static InstallInterruption overran(InstallChild child, double limitSeconds);
    static InstallInterruption stopped();

    /// Meaningful for `overran` only.
    InstallChild child() const noexcept { return child_; }
    double limit() const noexcept { return limit_; }

    /// The one plain sentence shown for the interruption (also `what()`).
    std::string sentence() const { return what(); }

    friend bool operator==(const InstallInterruption& a, const InstallInterruption& b) {
        if (a.kind() != b.kind()) {
            return false;
        }
        return a.kind() == InstallInterruptionKind::stopped ||
               (a.child_ == b.child_ && a.limit_ == b.limit_);
    }

  private:
    InstallInterruption(InstallInterruptionKind kind, InstallChild child, double limit,
                        std::string sentence);
    InstallChild child_;
    double limit_;
};

/// A stop for one install, shared by the engine (which requests it) and the install (which commits
/// right before its point of no return). At most one of the two flags is set at any time: a
/// committed step is never cut short, and a requested stop keeps the install from committing.
class InstallStop {
  public:
    /// Accepted (true) unless the install has committed; an accepted request also triggers
    /// `token()`, so running tools see it.
    bool request();
    bool isRequested() const;
    /// Accepted (true) unless a stop was requested.
    bool commit();
    /// Ends the committed step (the install rolled back); a later `request()` is accepted again.
    void release();

    std::stop_token token() const { return source_.get_token(); }

  private:
    mutable std::mutex mutex_;
    bool requested_ = false;
    bool committed_ = false;
    std::stop_source source_;
};

}  // namespace quellmark
