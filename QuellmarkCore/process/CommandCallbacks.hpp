#pragma once
// The two callbacks a command request may carry: a progress probe (a counter sampled while the run
// is alive, so silent work such as a download into a cache still counts as progress) and a spawn
// observer (told the child's process id, which is also its process group id).
//
// Each record has an identity drawn when it is made; a copy is the same probe, two probes made from
// the same function are different. Equality compares the identity only.
// Thread contract: the functions may be called from any thread (the supervising thread of a run);
// they must be quick and must not throw.

#include "QuellmarkCore/support/Uuid.hpp"

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace quellmark {

class CommandProgressProbe {
  public:
    explicit CommandProgressProbe(std::function<std::uint64_t()> sample)
        : identity_(Uuid::random()), sample_(std::move(sample)) {}

    const Uuid& identity() const noexcept { return identity_; }
    /// Only changes of the value matter: any difference from the previous sample is progress.
    std::uint64_t sample() const { return sample_(); }

    friend bool operator==(const CommandProgressProbe& a, const CommandProgressProbe& b) {
        return a.identity_ == b.identity_;
    }

  private:
    Uuid identity_;
    std::function<std::uint64_t()> sample_;
};

class CommandSpawnObserver {
  public:
    explicit CommandSpawnObserver(std::function<void(pid_t)> observe)
        : identity_(Uuid::random()), observe_(std::move(observe)) {}

    const Uuid& identity() const noexcept { return identity_; }
    /// Called once per run, right after the program started and before supervision begins.
    void observe(pid_t processID) const { observe_(processID); }

    friend bool operator==(const CommandSpawnObserver& a, const CommandSpawnObserver& b) {
        return a.identity_ == b.identity_;
    }

  private:
    Uuid identity_;
    std::function<void(pid_t)> observe_;
};

}  // namespace quellmark
