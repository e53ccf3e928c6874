#pragma once
// Applications whose updates another party manages, as the All Apps list and its pages show
// them:
// - `StoreHeldBack`: an App Store application for which the store has a newer version that it
//   does not offer to this Mac (it needs a newer macOS or an Apple silicon Mac, or is not
//   offered for the Mac at all): the held-back version and the row's line. Only the row's first
//   App Store report is read.
// - `TestFlightList`: the applications TestFlight installed, and the texts of their page.
//
// Thread contract: static pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

class StoreHeldBack {
  public:
    StoreHeldBack() = delete;

    struct NeedsMacOS {
        std::string version;
        std::string requiresMacOS;
        friend bool operator==(const NeedsMacOS&, const NeedsMacOS&) = default;
    };

    /// The held-back version and the macOS it needs, when the store holds it back for that.
    static std::optional<NeedsMacOS> heldBack(const ScanResult::StoredStatus& status);
    /// The held-back version when it needs an Apple silicon Mac.
    static std::optional<std::string> heldBackForAppleSilicon(
        const ScanResult::StoredStatus& status);
    /// The held-back version when the store does not offer it for the Mac.
    static std::optional<std::string> heldBackAsNotOfferedForMac(
        const ScanResult::StoredStatus& status);

    /// The version of the first of the three forms above that applies, in that order.
    static std::optional<std::string> heldBackVersion(const ScanResult::StoredStatus& status);
    /// "Managed by the App Store · <version> needs …" for the first form that applies.
    static std::optional<std::string> rowLine(const ScanResult::StoredStatus& status);
};

class TestFlightList {
  public:
    TestFlightList() = delete;

    /// The rows whose application TestFlight installed, whatever their kind, in input order.
    static std::vector<ScanResult::StoredStatus> visible(
        const std::vector<ScanResult::StoredStatus>& statuses);
    static std::size_t count(const std::vector<ScanResult::StoredStatus>& statuses);

    static std::string explainer();
    static std::string emptyMessage();
    /// TestFlight, the updater that manages these applications.
    static const ManagedUpdater& updater();
};

}  // namespace quellmark
