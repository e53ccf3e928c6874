#include "QuellmarkCore/viewmodels/StoreHeldBack.hpp"

#include <gtest/gtest.h>

#include "DigestFixtures.hpp"

namespace quellmark {
namespace {

using testing::plainRow;
using Kind = ScanResult::StoredStatus::Kind;

SourceReport storeReport(SourceReport::Outcome outcome, std::optional<std::string> macOS = {},
                         bool appleSilicon = false, bool notForMac = false) {
    SourceReport report;
    report.channel = UpdateChannel::appStore;
    report.outcome = std::move(outcome);
    report.requiresMacOS = std::move(macOS);
    report.requiresAppleSilicon = appleSilicon;
    report.notOfferedForMac = notForMac;
    return report;
}

SourceReport::Outcome withheldOutcome(std::string version) {
    return SourceReport::Outcome::Withheld{std::move(version), "not for this Mac"};
}

ScanResult::StoredStatus storeRow(std::vector<SourceReport> reports,
                                  std::optional<ManagedSource> manager = ManagedSource::appStore(),
                                  Kind kind = Kind::managed) {
    auto row = plainRow("com.example.store", kind);
    row.managedBy = std::move(manager);
    row.sourceReports = std::move(reports);
    return row;
}

TEST(StoreHeldBack, EachFormGivesItsVersionAndLine) {
    const auto macOS = storeRow({storeReport(withheldOutcome("5.2"), "15.0")});
    EXPECT_EQ(StoreHeldBack::heldBack(macOS), (StoreHeldBack::NeedsMacOS{"5.2", "15.0"}));
    EXPECT_EQ(StoreHeldBack::heldBackVersion(macOS), "5.2");
    EXPECT_EQ(StoreHeldBack::rowLine(macOS),
              "Managed by the App Store \u00B7 5.2 needs macOS 15.0");

    const auto silicon = storeRow({storeReport(withheldOutcome("5.2"), "", true)});
    EXPECT_EQ(StoreHeldBack::heldBack(silicon), std::nullopt);
    EXPECT_EQ(StoreHeldBack::heldBackForAppleSilicon(silicon), "5.2");
    EXPECT_EQ(StoreHeldBack::rowLine(silicon),
              "Managed by the App Store \u00B7 5.2 needs an Apple silicon Mac");

    const auto notForMac = storeRow({storeReport(withheldOutcome("5.2"), {}, false, true)});
    EXPECT_EQ(StoreHeldBack::heldBackAsNotOfferedForMac(notForMac), "5.2");
    EXPECT_EQ(StoreHeldBack::heldBackVersion(notForMac), "5.2");
    EXPECT_EQ(StoreHeldBack::rowLine(notForMac),
              "Managed by the App Store \u00B7 5.2 is not offered for the Mac");
}

TEST(StoreHeldBack, FormsAreTriedNewerMacOSThenAppleSiliconThenNotOffered) {
    const auto all = storeRow({storeReport(withheldOutcome("6.0"), "14.0", true, true)});
    EXPECT_EQ(StoreHeldBack::rowLine(all), "Managed by the App Store \u00B7 6.0 needs macOS 14.0");
    const auto both = storeRow({storeReport(withheldOutcome("6.0"), {}, true, true)});
    EXPECT_EQ(StoreHeldBack::rowLine(both),
              "Managed by the App Store \u00B7 6.0 needs an Apple silicon Mac");
}

TEST(StoreHeldBack, GivesNothingWithoutAHeldBackStoreVersion) {
    SourceReport github = storeReport(withheldOutcome("5.2"), "15.0");
    github.channel = UpdateChannel::github;
    const std::vector<ScanResult::StoredStatus> rows = {
        // The macOS requirement is empty and no flag is set.
        storeRow({storeReport(withheldOutcome("5.2"), "")}),
        // An empty held-back version.
        storeRow({storeReport(withheldOutcome(""), "15.0", true, true)}),
        // Only the first App Store report counts.
        storeRow({storeReport(SourceReport::Outcome::Version{"5.1"}),
                  storeReport(withheldOutcome("5.2"), "15.0")}),
        // Managed by someone else, or not recorded.
        storeRow({storeReport(withheldOutcome("5.2"), "15.0")}, ManagedSource::setapp()),
        storeRow({storeReport(withheldOutcome("5.2"), "15.0")},
                 ManagedSource::vendor({"Vendor", {}, {}, {}})),
        storeRow({storeReport(withheldOutcome("5.2"), "15.0")}, std::nullopt),
        // Not a managed row.
        storeRow({storeReport(withheldOutcome("5.2"), "15.0")}, ManagedSource::appStore(),
                 Kind::upToDate),
        // No App Store report, or no reports at all.
        storeRow({github}),
        plainRow("com.example.none", Kind::managed),
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(StoreHeldBack::heldBack(rows[i]), std::nullopt) << i;
        EXPECT_EQ(StoreHeldBack::heldBackForAppleSilicon(rows[i]), std::nullopt) << i;
        EXPECT_EQ(StoreHeldBack::heldBackAsNotOfferedForMac(rows[i]), std::nullopt) << i;
        EXPECT_EQ(StoreHeldBack::heldBackVersion(rows[i]), std::nullopt) << i;
        EXPECT_EQ(StoreHeldBack::rowLine(rows[i]), std::nullopt) << i;
    }
}

TEST(TestFlightList, KeepsTestFlightBuildsOfEveryKindInOrder) {
    auto first = plainRow("com.example.one", Kind::uncovered);
    first.app.isTestFlightBuild = true;
    const auto other = plainRow("com.example.two", Kind::managed);
    auto second = plainRow("com.example.three", Kind::updateAvailable);
    second.app.isTestFlightBuild = true;
    const std::vector<ScanResult::StoredStatus> rows = {second, other, first};
    const auto visible = TestFlightList::visible(rows);
    ASSERT_EQ(visible.size(), 2U);
    EXPECT_EQ(visible[0].app.id, "com.example.three");
    EXPECT_EQ(visible[1].app.id, "com.example.one");
    EXPECT_EQ(TestFlightList::count(rows), 2U);
    EXPECT_EQ(TestFlightList::count({other}), 0U);
    EXPECT_EQ(TestFlightList::updater().name, "TestFlight");
    EXPECT_EQ(TestFlightList::updater().bundleID, "com.apple.TestFlight");
    EXPECT_EQ(TestFlightList::updater().appPath, std::nullopt);
}

}  // namespace
}  // namespace quellmark
