#pragma once
// Outdated Homebrew packages kept out of the update lists, each with the sentence that says why:
// a version pin set in the program (`pinned`), and besides (`reasons`) a cask whose update the
// Homebrew source itself withheld in the last scan, or one a remembered upgrade decline covers.
// The first sentence found for a package stands: pins, then the source, then declines.
// Scan rows are read through a template (any row with `app` and `sourceReports`), so this stands
// below the scan coordinator.
// Thread contract: static pure functions; any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"

namespace quellmark {

struct UpdatePreferences;

class HomebrewWithheldPackages {
  public:
    HomebrewWithheldPackages() = delete;

    /// Package id to sentence.
    using Reasons = std::map<std::string, std::string>;

    /// What one scan row gives these rules.
    struct Row {
        const InstalledApp* app;
        const std::optional<std::vector<SourceReport>>* sourceReports;
    };

    /// The packages a version pin of the program holds back, with the pin's row line; empty when
    /// the preferences hold no pins.
    static Reasons pinned(const std::vector<HomebrewPackage>& packages,
                          const std::vector<InstalledApp>& apps,
                          const UpdatePreferences& preferences);
    /// `pinned`, then the casks the Homebrew source withheld at their available version, then
    /// the casks a remembered decline covers.
    static Reasons reasons(const std::vector<HomebrewPackage>& packages,
                           const std::vector<Row>& statuses, const UpdatePreferences& preferences);
    template <class ScanRow>
    static Reasons reasons(const std::vector<HomebrewPackage>& packages,
                           const std::vector<ScanRow>& statuses,
                           const UpdatePreferences& preferences) {
        std::vector<Row> rows;
        rows.reserve(statuses.size());
        for (const auto& status : statuses) {
            rows.push_back(Row{&status.app, &status.sourceReports});
        }
        return reasons(packages, rows, preferences);
    }
};

}  // namespace quellmark
