#include "QuellmarkCore/viewmodels/PickBoxes.hpp"
#include "QuellmarkCore/viewmodels/VeskTag.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(PickBoxesTest, SectionBoxShowsTheSectionState) {
    using State = UpdatePicks::SectionState;
    using pick_box::Check;
    struct Case {
        State state;
        Check check;
        bool enabled;
    };
    for (const auto& c : std::vector<Case>{{State::unavailable, Check::off, false},
                                           {State::none, Check::off, true},
                                           {State::some, Check::mixed, true},
                                           {State::all, Check::on, true}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        EXPECT_EQ(pick_box::shown(c.state), c.check);
        EXPECT_EQ(pick_box::enabled(c.state), c.enabled);
    }
    EXPECT_EQ(pick_box::rowSpokenLabel("Frame %@ 100%"), "Include Frame %@ 100% in Update Selected");
}

TEST(VeskTagTest, ShowsForOfferedUpdatesFromTheVeskOnly) {
    using Kind = ScanResult::StoredStatus::Kind;
    const auto status = [](Kind kind, std::optional<UpdateChannel> channel) {
        ScanResult::StoredStatus row;
        row.kind = kind;
        if (channel) {
            row.update.emplace(InstalledApp{}, *channel, RemoteRelease{});
        }
        return row;
    };
    EXPECT_TRUE(VeskTag::shows(status(Kind::updateAvailable, UpdateChannel::community)));
    EXPECT_TRUE(VeskTag::shows(status(Kind::updateAvailable, UpdateChannel::vesk)));
    EXPECT_FALSE(VeskTag::shows(status(Kind::updateAvailable, UpdateChannel::curated)));
    EXPECT_FALSE(VeskTag::shows(status(Kind::upToDate, UpdateChannel::vesk)));
    EXPECT_FALSE(VeskTag::shows(status(Kind::selfUpdating, UpdateChannel::community)));
    EXPECT_FALSE(VeskTag::shows(status(Kind::updateAvailable, std::nullopt)));
    EXPECT_EQ(VeskTag::help(),
              "This update was found by the Vesk. The Vesk adds about 50 apps a week that Quellmark "
              "cannot check by itself, each one found by hand and checked every night.");
}

}  // namespace
}  // namespace quellmark
