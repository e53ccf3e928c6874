#pragma once
// The code-signature state of installed bundles, read once per change of the bundle. Reading a
// state runs `codesign` over the whole bundle, and the resolver asks for it at every scan, so each
// bundle path keeps the last state read with a stamp of facts that change whenever the bundle is
// replaced or its main executable is touched: the folder's date, device and file number, and the
// main executable's date. A state is reused only while the stamp taken now equals the one taken
// before its read began; a bundle that changed while it was being read stores nothing, so it is
// read again at the next request. Concurrent requests for one path share one read.
//
// Thread contract: any member from any thread. One mutex guards the two maps and is never held
// while reading or waiting. Reads run as tasks on the pool, so a waiter that gives up (its stop)
// leaves the read running, and its result is still stored. A read's task holds the cache's shared
// state, so it never outlives what it writes into.

#include "QuellmarkCore/install/SignatureState.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quellmark {

class TaskPool;

class SignatureCache {
  public:
    using Time = std::chrono::system_clock::time_point;
    /// The blocking reader; always yields a state (its own failures become unknown, which is not
    /// kept).
    using Read = std::function<SignatureState(const std::filesystem::path& bundle)>;

    /// Facts of a bundle that change whenever it is replaced or its code is touched.
    struct Stamp {
        Time folderDate;
        std::int64_t device = 0;
        std::int64_t file = 0;
        Time executableDate;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    /// `pool` (the shared one when null) runs the reads and must outlive them.
    explicit SignatureCache(Read read, TaskPool* pool = nullptr);

    /// The program's cache, reading with `TrustPolicy::systemState` over the live tools.
    static SignatureCache& shared();

    /// The bundle's state: from the cache when the bundle is unchanged since it was read, else
    /// read (joining a read already under way for the same path and stamp). Throws only
    /// `CancelledError`, when stop is requested on `stop` while it waits; the read goes on.
    SignatureState state(const std::filesystem::path& bundle, std::stop_token stop = {});
    /// The cached state when the bundle is unchanged since it was read; never reads or waits.
    std::optional<SignatureState> cached(const std::filesystem::path& bundle) const;

    /// The bundle's current stamp; nothing when any part cannot be read (no main executable
    /// included). Links at the bundle path and at the executable are not followed.
    static std::optional<Stamp> stamp(const std::filesystem::path& bundle);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quellmark
