// Administrator membership: group lists of any length, the real group database, and the cached
// answer's freshness on an injected clock.
#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "QuellmarkCore/install/AdministratorMembership.hpp"

namespace quellmark {
namespace {

// A `getgrouplist` for a user in `total` groups (1, 2, …), counting the buffer sizes it is given.
AdministratorMembership::GroupListCall groupsOfCount(int total, std::vector<int>& asked) {
    return [total, &asked](const char*, gid_t, gid_t* groups, int* count) {
        asked.push_back(*count);
        if (*count < total) {
            *count = total;
            return -1;
        }
        for (int i = 0; i < total; ++i) {
            groups[i] = static_cast<gid_t>(i + 1);
        }
        *count = total;
        return total;
    };
}

TEST(AdministratorMembership, LongGroupListsAreReadWholeUpToTheLastBuffer) {
    std::vector<int> asked;
    const auto few = AdministratorMembership::groupIDs("u", 1, groupsOfCount(3, asked));
    EXPECT_EQ(few, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(asked, std::vector<int>{64});

    asked.clear();
    const auto many = AdministratorMembership::groupIDs("u", 1, groupsOfCount(300, asked));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 300u);
    EXPECT_EQ(many->back(), 300u);
    EXPECT_EQ(asked, (std::vector<int>{64, 256, 1024}));

    asked.clear();
    EXPECT_FALSE(AdministratorMembership::groupIDs("u", 1, groupsOfCount(4097, asked)));
    EXPECT_EQ(asked, (std::vector<int>{64, 256, 1024, 4096}));
}

TEST(AdministratorMembership, MembershipOfANamedGroupMakesAnAdministrator) {
    std::vector<int> asked;
    AdministratorMembership::GroupDatabase database;
    database.userName = [] { return std::optional<std::string>("ada"); };
    database.primaryGroup = [] { return 1u; };
    database.groupList = groupsOfCount(5, asked);  // groups 1 to 5
    database.groupNamed = [](const std::string& name) -> std::optional<std::uint32_t> {
        if (name == "wheel")
            return 4u;
        if (name == "sudo")
            return 27u;
        return std::nullopt;
    };
    EXPECT_TRUE(AdministratorMembership::read(database, {"sudo", "wheel"}));
    EXPECT_FALSE(AdministratorMembership::read(database, {"sudo"}));
    EXPECT_FALSE(AdministratorMembership::read(database, {"admin"}));  // no such group here
    EXPECT_FALSE(AdministratorMembership::read(database, {}));

    auto longList = database;
    longList.groupList = groupsOfCount(5000, asked);  // wheel among them, but never readable
    EXPECT_FALSE(AdministratorMembership::read(longList, {"wheel"}));
    auto nobody = database;
    nobody.userName = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(AdministratorMembership::read(nobody, {"wheel"}));

    EXPECT_TRUE(AdministratorMembership::isAdministrator({1, 80}, {80}));
    EXPECT_FALSE(AdministratorMembership::isAdministrator({1, 2}, {80}));
    EXPECT_EQ(AdministratorMembership::defaultGroups(),
              (std::vector<std::string>{"sudo", "wheel"}));
}

TEST(AdministratorMembership, TheSystemDatabaseAnswersForThisProcess) {
    const auto database = AdministratorMembership::system();
    const group* own = getgrgid(getgid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(database.groupNamed(own->gr_name), static_cast<std::uint32_t>(getgid()));
    EXPECT_FALSE(database.groupNamed("quellmark-no-such-group"));
    ASSERT_TRUE(database.userName());
    // Every user belongs to their own primary group.
    EXPECT_TRUE(AdministratorMembership::read(database, {own->gr_name}));
    EXPECT_FALSE(AdministratorMembership::read(database, {"quellmark-no-such-group"}));
}

TEST(AdministratorMembership, TheAnswerIsHeldForFiveMinutesThenRefreshedOnceInTheBackground) {
    double now = 1000;
    int reads = 0;
    bool member = true;
    std::vector<std::function<void()>> started;
    AdministratorMembership::Answer answer(
        [&] {
            ++reads;
            return member;
        },
        [&] { return now; }, [&](std::function<void()> job) { started.push_back(std::move(job)); });
    EXPECT_TRUE(answer.value());
    EXPECT_EQ(reads, 1);
    member = false;
    now += 299;
    EXPECT_TRUE(answer.value());
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(started.empty());

    now += 1;  // 300 s old: the old answer, and one refresh
    EXPECT_TRUE(answer.value());
    EXPECT_TRUE(answer.value());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(reads, 1);
    started[0]();
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(answer.value());

    // On the shared pool: the answer waits for its refresh when it goes.
    {
        double poolNow = 0;
        AdministratorMembership::Answer pooled([] { return true; }, [&] { return poolNow; });
        EXPECT_TRUE(pooled.value());
        poolNow = 301;
        EXPECT_TRUE(pooled.value());
    }
}

}  // namespace
}  // namespace quellmark
