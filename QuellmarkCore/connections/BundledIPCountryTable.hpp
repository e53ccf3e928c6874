#pragma once
// The shipped IP-to-country table as the connection log uses it: read on the first lookup of a
// public address, dropped from memory once no lookup came for `idle` (between one and two idle
// periods after the last), and read again on the next lookup. A read that fails is not tried
// again by the same instance: every lookup then answers none.
//
// Thread contract: every member from any thread. One lock guards the table, the use count and
// the timer; the table is read (file, decompression, parsing) under it, so lookups that arrive
// meanwhile wait. Address text is parsed before the lock is taken. The release timer sleeps on a
// worker of the task pool; the destructor stops it and waits for it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/connections/IPCountryTable.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class BundledIPCountryTable {
  public:
    /// Reads the table; none when it cannot be had.
    using Loader = std::function<std::optional<IPCountryTable>()>;

    /// `idle` none: never dropped by a timer.
    explicit BundledIPCountryTable(std::optional<std::chrono::nanoseconds> idle,
                                   Loader load = &IPCountryTable::loadBundled,
                                   Clock& clock = *Clock::system(),
                                   TaskPool& pool = TaskPool::shared());
    ~BundledIPCountryTable();
    BundledIPCountryTable(const BundledIPCountryTable&) = delete;
    BundledIPCountryTable& operator=(const BundledIPCountryTable&) = delete;

    /// The program's instance: the shipped table, dropped after 60 seconds without a lookup.
    static BundledIPCountryTable& shared();

    /// The two-letter country of an address text; none for text that is no address, an address
    /// that is not public (neither touches the table), or one the table does not place.
    std::optional<std::string> countryCode(std::string_view address);

    bool isLoaded() const;
    /// Drops the table now. A failed read stays failed and an armed timer stays armed.
    void release();

    /// Test seam: the armed release timer, to wait for after moving the clock.
    std::optional<Task<void>> releaseTimer() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace quellmark
