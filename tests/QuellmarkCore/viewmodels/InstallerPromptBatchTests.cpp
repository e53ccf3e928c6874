// The lanes held behind the installer offer, press by press.

#include <gtest/gtest.h>

#include "QuellmarkCore/viewmodels/InstallerPromptBatch.hpp"

namespace quellmark {
namespace {

AvailableUpdate batchUpdate(const std::string& id, const std::string& version = "2.0") {
    AvailableUpdate update;
    update.app.id = id;
    update.release.latestVersion = version;
    return update;
}

InstallerPromptBatch::HomebrewRow batchRow(const std::string& id) {
    return {"cask:" + id, batchUpdate(id)};
}

TEST(InstallerPromptBatch, PressingMovesUpdatesBetweenTheLanes) {
    using Lanes = InstallerPromptBatch::Lanes;
    using Batch = std::vector<AvailableUpdate>;
    const struct {
        const char* name;
        Lanes current;
        Batch direct;
        std::vector<InstallerPromptBatch::HomebrewRow> homebrew;
        std::vector<std::string> store;
        bool waits;
        Lanes expected;
    } cases[] = {
        {"the first waiting press opens the batch", {}, {batchUpdate("a")}, {}, {}, true,
         {Batch{batchUpdate("a")}, {}}},
        {"pressed again: replaced where it stands, newcomers appended",
         {Batch{batchUpdate("a"), batchUpdate("b")}, {}},
         {batchUpdate("c"), batchUpdate("a", "3.0")}, {}, {}, true,
         {Batch{batchUpdate("a", "3.0"), batchUpdate("b"), batchUpdate("c")}, {}}},
        {"waiting with no direct update leaves an absent batch absent", {}, {},
         {batchRow("h")}, {}, true, {std::nullopt, {batchRow("h")}}},
        {"through Homebrew or the store: it leaves the batch",
         {Batch{batchUpdate("a"), batchUpdate("b"), batchUpdate("c")}, {}}, {},
         {batchRow("a")}, {"c"}, true, {Batch{batchUpdate("b")}, {batchRow("a")}}},
        {"direct or store: it leaves the held Homebrew rows",
         {std::nullopt, {batchRow("a"), batchRow("b"), batchRow("c")}}, {batchUpdate("a")}, {},
         {"b"}, false, {std::nullopt, {batchRow("c")}}},
        {"running now: the pressed ones leave both lanes, the batch stays open",
         {Batch{batchUpdate("a"), batchUpdate("b")}, {batchRow("h"), batchRow("k")}},
         {batchUpdate("a")}, {batchRow("h")}, {}, false, {Batch{batchUpdate("b")}, {batchRow("k")}}},
        {"running now with no batch: nothing opens one", {}, {batchUpdate("a")}, {}, {}, false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstallerPromptBatch::pressing(c.current, c.direct, c.homebrew, c.store, c.waits),
                  c.expected);
    }
}

}  // namespace
}  // namespace quellmark
