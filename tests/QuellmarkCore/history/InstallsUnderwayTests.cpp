// The registry of the program's own runs: what is still in flight, and which readings a run
// accounts for, with the map replaced from another thread meanwhile.

#include <gtest/gtest.h>

#include <thread>

#include "QuellmarkCore/history/InstallsUnderway.hpp"

namespace quellmark {
namespace {

InstalledApp underwayApp(const std::string& id, const std::string& version) {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.shortVersion = version;
    app.buildVersion = version;
    return app;
}

TEST(InstallsUnderway, NamesRunsInFlightAndClaimsOnlyWhatTheyAccountFor) {
    InstallsUnderway underway;
    EXPECT_TRUE(underway.inFlight().empty());
    EXPECT_FALSE(underway.claims(underwayApp("a", "2.0")));

    underway.update({
        {"queued", AppUpdateState::queued(1)},
        {"installing", AppUpdateState::plain(AppUpdateState::Kind::installing)},
        {"landed", AppUpdateState::installed("2.0", true)},
        {"unchanged", AppUpdateState::installedUnchanged("3.1")},
        {"failed", AppUpdateState::failed("no", false)},
        {"cancelled", AppUpdateState::plain(AppUpdateState::Kind::cancelled)},
    });
    EXPECT_EQ(underway.inFlight(), (std::set<std::string>{"installing", "queued"}));

    struct Case {
        InstalledApp app;
        bool claimed;
    };
    const Case cases[] = {
        {underwayApp("queued", "1.0"), true},
        {underwayApp("installing", "1.0"), true},
        {underwayApp("landed", "2.0"), true},
        {underwayApp("landed", "2.1"), false},  // a later rise than the one that landed
        {underwayApp("unchanged", "3.1"), true},
        {underwayApp("failed", "2.0"), false},
        {underwayApp("cancelled", "2.0"), false},
        {underwayApp("absent", "2.0"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(underway.claims(c.app), c.claimed) << c.app.id << " " << c.app.shortVersion;
    }

    // Replaced as a whole, never merged.
    underway.update({{"other", AppUpdateState::downloading()}});
    EXPECT_EQ(underway.inFlight(), std::set<std::string>{"other"});
    EXPECT_FALSE(underway.claims(underwayApp("queued", "1.0")));
}

TEST(InstallsUnderway, ReadersSeeWholeMapsWhileAnotherThreadReplacesThem) {
    InstallsUnderway underway;
    const AppUpdateStates one{{"a", AppUpdateState::queued(1)}};
    const AppUpdateStates two{{"b", AppUpdateState::queued(1)}, {"c", AppUpdateState::queued(2)}};
    std::jthread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            underway.update(i % 2 == 0 ? one : two);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const auto seen = underway.inFlight();
        EXPECT_TRUE(seen.empty() || seen == std::set<std::string>{"a"} ||
                    seen == (std::set<std::string>{"b", "c"}));
    }
}

}  // namespace
}  // namespace quellmark
