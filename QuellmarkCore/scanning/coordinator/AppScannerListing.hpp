#pragma once
// The coordinator's listing over AppScanner: the scan folders walked and read, one bundle read
// again, and the Caskroom facts of one bundle.
//
// The Caskroom facts come from `caskroom`, a reader read afresh at each call. By default it reads
// the default Caskroom folders under the platform root (`HomebrewInstallation::current`); another
// reader may be given, and an empty one marks no application as Homebrew's.
//
// Thread contract: holds only its reader, set at construction; any thread, several calls at once
// (the reader must allow that). Never throws.

#include <functional>
#include <optional>

#include "QuellmarkCore/homebrew/HomebrewInstallation.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanListing.hpp"

namespace quellmark {

class AppScannerListing final : public ScanListing {
  public:
    /// Reads the Caskroom receipts afresh; none when they cannot be read.
    using CaskroomReader = std::function<std::optional<HomebrewInstallation>()>;

    /// Reads `HomebrewInstallation::defaultCaskrooms()` from disk.
    static CaskroomReader defaultCaskroomReader();

    explicit AppScannerListing(CaskroomReader caskroom = defaultCaskroomReader());

    std::vector<InstalledApp> list(const std::vector<Path>& directories,
                                   const std::vector<Path>& exclusions) override;
    std::optional<InstalledApp> read(const Path& bundle) override;
    CaskroomEntry caskroom(const Path& canonicalBundle) override;

  private:
    std::optional<HomebrewInstallation> receipts() const;

    CaskroomReader caskroom_;
};

}  // namespace quellmark
