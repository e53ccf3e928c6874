#pragma once
// Whether the logged-in user may act as administrator: a member of one of the administrator
// groups, named in a configurable list (here "sudo" and "wheel", the groups sudo and pkexec admit
// by default) and resolved through the group database. The screens that offer administrator
// work ask whenever they are drawn, so the answer is cached for 300 seconds of the monotonic
// clock and refreshed in the background.
//
// Thread contract: `groupIDs`, `read` and `isAdministrator` are functions without state; any
// thread. `Answer::value` may be called from any thread: one lock guards the held answer, the
// membership is read without it, and at most one background refresh runs at a time. An
// `Answer` waits for its background refresh when it is destroyed.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class AdministratorMembership {
  public:
    AdministratorMembership() = delete;

    /// The groups whose members count as administrators unless told otherwise.
    static const std::vector<std::string>& defaultGroups();

    /// The system's `getgrouplist`, or a stand-in with its contract.
    using GroupListCall =
        std::function<int(const char* user, gid_t group, gid_t* groups, int* count)>;
    /// The user's groups, asked into 64, then 256, 1,024 and 4,096 entries while the list does
    /// not fit; nothing when it never fits.
    static std::optional<std::vector<std::uint32_t>> groupIDs(const std::string& userName,
                                                              std::uint32_t primaryGroup,
                                                              const GroupListCall& call);
    /// Some group of the list is an administrator group.
    static bool isAdministrator(const std::vector<std::uint32_t>& groupIDs,
                                const std::vector<std::uint32_t>& administratorGroupIDs);

    /// Where membership is read from.
    struct GroupDatabase {
        /// The logged-in user's name; nothing when the user has no entry.
        std::function<std::optional<std::string>()> userName;
        /// The process's group.
        std::function<std::uint32_t()> primaryGroup;
        GroupListCall groupList;
        /// A group's identifier by name; nothing for a group the database does not have.
        std::function<std::optional<std::uint32_t>(const std::string&)> groupNamed;
    };
    /// The system's password and group databases.
    static GroupDatabase system();
    /// The user belongs to one of `groups` (names the database does not have are skipped); an
    /// unknown user or a group list that cannot be read counts as no administrator.
    static bool read(const GroupDatabase& database, const std::vector<std::string>& groups);

    /// A cached answer, fresh for `holds` seconds.
    class Answer {
      public:
        static constexpr double holds = 300.0;
        using Read = std::function<bool()>;
        /// Monotonic seconds.
        using Now = std::function<double()>;
        /// Runs a refresh in the background; absent, on the shared task pool.
        using Start = std::function<void(std::function<void()>)>;

        Answer(Read read, Now now, Start start = {});
        ~Answer();
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;

        /// The first call reads at once; a held answer is returned, and an old one also starts
        /// one refresh.
        bool value();

      private:
        void store(bool value);

        struct Held {
            bool value = false;
            double at = 0;
        };
        std::mutex lock_;
        std::optional<Held> held_;
        bool refreshing_ = false;
        const Read read_;
        const Now now_;
        const Start start_;
        std::vector<Task<void>> refreshes_;  // the pool's refreshes, waited for on destruction
    };

    /// The answer for the logged-in user over the system databases and `defaultGroups`.
    static Answer& current();
    static bool currentUserIsAdministrator();
};

}  // namespace quellmark
