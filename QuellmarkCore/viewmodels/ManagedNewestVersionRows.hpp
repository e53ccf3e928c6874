#pragma once
// The questions asked of a scan row about the newest version Homebrew's catalogue reports for an
// application whose own updater manages it (the rest of `ManagedNewestVersion` is in models/).
// That version is shown for information only: never installed, left out of Updates, Update All
// and every count.
// Thread contract: pure functions; any thread.

#include <optional>
#include <string>

#include "QuellmarkCore/models/ManagedNewestVersion.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark::ManagedNewestVersion {

struct Newer {
    std::string version;
    ManagedUpdater updater;
    friend bool operator==(const Newer&, const Newer&) = default;
};

/// The first Homebrew report of a row managed by the catalogue's own updater (or carrying an
/// own updater's update) whose newest version Homebrew answers, whatever that report says.
std::optional<SourceReport> report(const ScanResult::StoredStatus& status);
/// A managed row without an update, managed by a vendor updater, whose Homebrew report names a
/// version newer than the installed one.
std::optional<Newer> newer(const ScanResult::StoredStatus& status);
/// "Managed by <updater> · <version> available".
std::optional<std::string> rowLine(const ScanResult::StoredStatus& status);
/// The inspector's sentence about that version.
std::optional<std::string> explainer(const ScanResult::StoredStatus& status);

}  // namespace quellmark::ManagedNewestVersion
