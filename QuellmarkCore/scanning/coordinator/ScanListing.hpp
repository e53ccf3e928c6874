#pragma once
// What the scan coordinator asks of app discovery: every application in the scan folders, one
// bundle read again, and what the Caskroom receipts say about one bundle.
//
// Thread contract: implementations are called from any worker thread, several calls at once;
// none of them throws (an unreadable bundle or receipt gives no answer).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark {

class ScanListing {
  public:
    using Path = std::filesystem::path;

    /// What the Caskroom receipts record for one bundle path.
    struct CaskroomEntry {
        std::optional<std::string> token;
        std::optional<std::string> version;
        friend bool operator==(const CaskroomEntry&, const CaskroomEntry&) = default;
    };

    virtual ~ScanListing() = default;

    /// Reads the Caskroom receipts, then lists and reads every application bundle in
    /// `directories` (skipping `exclusions`), with row identities and Homebrew facts; any order.
    virtual std::vector<InstalledApp> list(const std::vector<Path>& directories,
                                           const std::vector<Path>& exclusions) = 0;
    /// The bundle at `bundle` read again; none when it is no readable application.
    virtual std::optional<InstalledApp> read(const Path& bundle) = 0;
    /// The receipts' cask token and version for a bundle's canonical path (links resolved,
    /// standardised), read afresh at each call.
    virtual CaskroomEntry caskroom(const Path& canonicalBundle) = 0;
};

}  // namespace quellmark
