#pragma once
// The program's internal notices: one part of the program tells the others that something they
// derive from changed ("preferences.json" was written, the privileged installer was replaced or
// answered, the backups or the history changed). Whoever changes the thing posts; whoever keeps a
// copy or a cache of it listens.
//
// Thread contract: `post` from any thread. Listeners are called on the main thread, on a later
// turn of the main queue (the one given at construction); without a queue (tests of one part)
// they are called at once on the posting thread. Connect and disconnect on the main thread.

#include <array>
#include <cstddef>
#include <memory>

#include "QuellmarkCore/support/Signal.hpp"

namespace quellmark {

class MainQueue;

enum class ProgramNotice {
    preferencesChanged,  // "QuellmarkPreferencesChanged": "preferences.json" was written
    installerReplaced,   // "QuellmarkInstallerReplaced": the privileged installer was replaced
    installerHeard,      // "QuellmarkInstallerHeard": the privileged installer answered
    backupsChanged,      // "QuellmarkBackupsChanged": the application backups changed
    historyChanged,      // "QuellmarkHistoryChanged": the update history changed
};

class ProgramNotices {
  public:
    explicit ProgramNotices(std::shared_ptr<MainQueue> mainQueue);
    ProgramNotices(const ProgramNotices&) = delete;
    ProgramNotices& operator=(const ProgramNotices&) = delete;

    /// Tells the listeners of `notice` on the main queue's next turn.
    void post(ProgramNotice notice);

    Signal<>& of(ProgramNotice notice) noexcept;

  private:
    static constexpr std::size_t kCount = 5;
    struct Shared {
        std::array<Signal<>, kCount> signals;
    };
    std::shared_ptr<MainQueue> mainQueue_;
    // Shared with the posted jobs, so a job that runs after the notices are gone calls nobody.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace quellmark
