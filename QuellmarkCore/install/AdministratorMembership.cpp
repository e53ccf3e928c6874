#include "QuellmarkCore/install/AdministratorMembership.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace quellmark {

namespace {

// A password or group entry's strings live in the caller's buffer; grown while too small.
template <class Entry, class Lookup>
std::optional<Entry> administratorDatabaseEntry(Lookup lookup, std::vector<char>& buffer) {
    buffer.assign(1024, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        Entry entry{};
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            buffer.assign(buffer.size() * 4, '\0');
            continue;
        }
        if (error != 0 || found == nullptr) {
            return std::nullopt;
        }
        return entry;
    }
    return std::nullopt;
}

double administratorUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

const std::vector<std::string>& AdministratorMembership::defaultGroups() {
    static const std::vector<std::string> groups{"sudo", "wheel"};
    return groups;
}

std::optional<std::vector<std::uint32_t>> AdministratorMembership::groupIDs(
    const std::string& userName, std::uint32_t primaryGroup, const GroupListCall& call) {
    for (const int capacity : {64, 256, 1024, 4096}) {
        std::vector<gid_t> groups(static_cast<std::size_t>(capacity), 0);
        int count = capacity;
        if (call(userName.c_str(), static_cast<gid_t>(primaryGroup), groups.data(), &count) < 0) {
            continue;
        }
        count = std::clamp(count, 0, capacity);
        return std::vector<std::uint32_t>(groups.begin(), groups.begin() + count);
    }
    return std::nullopt;
}

bool AdministratorMembership::isAdministrator(
    const std::vector<std::uint32_t>& groupIDs,
    const std::vector<std::uint32_t>& administratorGroupIDs) {
    return std::any_of(groupIDs.begin(), groupIDs.end(), [&](std::uint32_t group) {
        return std::find(administratorGroupIDs.begin(), administratorGroupIDs.end(), group) !=
               administratorGroupIDs.end();
    });
}

AdministratorMembership::GroupDatabase AdministratorMembership::system() {
    GroupDatabase database;
    database.userName = []() -> std::optional<std::string> {
        std::vector<char> buffer;
        const auto entry = administratorDatabaseEntry<passwd>(
            [](passwd* out, char* text, std::size_t size, passwd** found) {
                return getpwuid_r(getuid(), out, text, size, found);
            },
            buffer);
        return entry ? std::optional<std::string>(entry->pw_name) : std::nullopt;
    };
    database.primaryGroup = [] { return static_cast<std::uint32_t>(getgid()); };
    database.groupList = [](const char* user, gid_t group, gid_t* groups, int* count) {
        return getgrouplist(user, group, groups, count);
    };
    database.groupNamed = [](const std::string& name) -> std::optional<std::uint32_t> {
        std::vector<char> buffer;
        const auto entry = administratorDatabaseEntry<group>(
            [&name](group* out, char* text, std::size_t size, group** found) {
                return getgrnam_r(name.c_str(), out, text, size, found);
            },
            buffer);
        return entry ? std::optional<std::uint32_t>(entry->gr_gid) : std::nullopt;
    };
    return database;
}

bool AdministratorMembership::read(const GroupDatabase& database,
                                   const std::vector<std::string>& groups) {
    std::vector<std::uint32_t> administratorGroups;
    for (const auto& name : groups) {
        if (const auto id = database.groupNamed(name)) {
            administratorGroups.push_back(*id);
        }
    }
    const auto user = database.userName();
    if (!user || administratorGroups.empty()) {
        return false;
    }
    const auto member = groupIDs(*user, database.primaryGroup(), database.groupList);
    return member && isAdministrator(*member, administratorGroups);
}

AdministratorMembership::Answer::Answer(Read read, Now now, Start start)
    : read_(std::move(read)), now_(std::move(now)), start_(std::move(start)) {}

AdministratorMembership::Answer::~Answer() {
    std::vector<Task<void>> refreshes;
    {
        std::lock_guard guard(lock_);
        refreshes = refreshes_;
    }
    for (const auto& refresh : refreshes) {
        try {
            refresh.wait();
        } catch (...) {
            // A refresh that failed changed nothing; there is nothing left to wait for.
        }
    }
}

void AdministratorMembership::Answer::store(bool value) {
    const double at = now_();
    std::lock_guard guard(lock_);
    held_ = Held{value, at};
}

bool AdministratorMembership::Answer::value() {
    std::unique_lock guard(lock_);
    if (!held_) {
        guard.unlock();
        const bool answer = read_();
        store(answer);
        return answer;
    }
    const Held held = *held_;
    if (now_() - held.at < holds || refreshing_) {
        return held.value;
    }
    refreshing_ = true;
    auto refresh = [this] {
        std::optional<bool> answer;
        try {
            answer = read_();
        } catch (...) {
            // The old answer stays; the next call after it tries again.
        }
        const double at = now_();
        std::lock_guard done(lock_);
        if (answer) {
            held_ = Held{*answer, at};
        }
        refreshing_ = false;
    };
    if (start_) {
        guard.unlock();
        start_(std::move(refresh));
        return held.value;
    }
    // Finished refreshes are let go of here, so the list holds at most the running one.
    std::erase_if(refreshes_, [](const Task<void>& task) { return task.ready(); });
    refreshes_.push_back(
        TaskPool::shared().submit([refresh = std::move(refresh)](std::stop_token) { refresh(); }));
    return held.value;
}

AdministratorMembership::Answer& AdministratorMembership::current() {
    // The pool is made first, so it outlives the answer whose refreshes run on it.
    TaskPool::shared();
    static Answer answer([] { return read(system(), defaultGroups()); }, administratorUptime);
    return answer;
}

bool AdministratorMembership::currentUserIsAdministrator() {
    return current().value();
}

}  // namespace quellmark
