#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/models/UpdateSource.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

// A source that finds its answer in child work, as a source reading several documents would.
class FeedSource final : public UpdateSource {
  public:
    UpdateChannel channel() const override { return UpdateChannel::sparkle; }
    std::optional<RemoteRelease> latestRelease(const InstalledApp& app, std::stop_token stop,
                                               const SourceContext& context) override {
        auto child = TaskPool::shared().submit(
            [context](std::stop_token) {
                SourceProvenance::record(context, UpdateChannel::sparkle, "defaults");
                return 0;
            },
            stop);
        child.wait();
        if (app.id == "com.example.Declined") {
            throw SourceDeclined("The feed publishes another product.", SourceDeclinedKind::refused,
                                 false);
        }
        RemoteRelease release;
        release.latestVersion = "2.0";
        return release;
    }
};

struct Collected {
    std::mutex lock;
    std::vector<std::pair<UpdateChannel, std::string>> texts;
};

SourceContext collectingContext(Collected& collected) {
    SourceContext context;
    context.provenance = std::make_shared<const SourceProvenance::Sink>(
        [&collected](UpdateChannel channel, std::string_view text) {
            std::lock_guard guard(collected.lock);
            collected.texts.emplace_back(channel, std::string(text));
        });
    return context;
}

TEST(UpdateSource, ProvenanceRecordedInChildWorkReachesTheQuestionsSink) {
    FeedSource source;
    Collected collected;
    const auto release =
        source.latestRelease(testing::sampleApp(), {}, collectingContext(collected));
    ASSERT_TRUE(release.has_value());
    ASSERT_EQ(collected.texts.size(), 1u);
    EXPECT_EQ(collected.texts[0], std::make_pair(UpdateChannel::sparkle, std::string("defaults")));

    // Without a sink, recording does nothing.
    EXPECT_NO_THROW(source.latestRelease(testing::sampleApp(), {}, SourceContext{}));
    SourceProvenance::record(SourceContext{}, UpdateChannel::github, "ignored");
}

TEST(UpdateSource, ConcurrentQuestionsSeeOnlyTheirOwnSinks) {
    FeedSource source;
    Collected first;
    Collected second;
    TaskGroup<int> group;
    for (int i = 0; i < 8; ++i) {
        group.add([&, i](std::stop_token stop) {
            source.latestRelease(testing::sampleApp(), stop,
                                 collectingContext(i % 2 == 0 ? first : second));
            return i;
        });
    }
    group.waitAll();
    EXPECT_EQ(first.texts.size(), 4u);
    EXPECT_EQ(second.texts.size(), 4u);
}

TEST(UpdateSource, DefaultHistoryIsEmptyAndADeclineIsItsOwnError) {
    FeedSource source;
    EXPECT_TRUE(source.releaseHistory(testing::sampleApp(), {}, SourceContext{}).empty());

    try {
        source.latestRelease(testing::sampleApp("com.example.Declined"), {}, SourceContext{});
        FAIL() << "the source should decline";
    } catch (const SourceDeclined& declined) {
        EXPECT_EQ(declined.kind(), SourceDeclinedKind::refused);
        EXPECT_EQ(declined.reason(), "The feed publishes another product.");
        EXPECT_FALSE(declined.failsGatekeeper());
    }
    const SourceDeclined retired("Retired.", SourceDeclinedKind::nothingToCompare, true);
    EXPECT_EQ(retired, SourceDeclined("Retired.", SourceDeclinedKind::nothingToCompare, true));
    EXPECT_FALSE(retired ==
                 SourceDeclined("Retired.", SourceDeclinedKind::nothingToCompare, false));
}

}  // namespace
}  // namespace quellmark
