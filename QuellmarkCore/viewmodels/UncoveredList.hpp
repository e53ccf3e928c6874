#pragma once
// The applications no update source answers for (rows of kind `uncovered`): which of them the
// Uncovered list shows, which may be offered to the maker's service for coverage, which go into a
// bulk request, and the lines that explain the exceptions (a copy without a bundle identifier, an
// application nobody signed). Every list keeps the input order.
//
// Thread contract: static pure functions; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

class UncoveredList {
  public:
    using Status = ScanResult::StoredStatus;
    using Ignored = std::set<std::string>;

    UncoveredList() = delete;

    /// Uncovered, not ignored (exact id), and not one of the system's own applications (an id
    /// beginning "com.apple.", whatever its case).
    static bool isListed(const Status& status, const Ignored& ignoring);
    static std::vector<Status> visible(const std::vector<Status>& statuses,
                                       const Ignored& ignoring);
    /// The visible statuses, less those that a turned-off Homebrew source names a version for:
    /// Homebrew covers them as soon as the person lets it check.
    static std::vector<Status> requestable(const std::vector<Status>& statuses,
                                           const Ignored& ignoring);
    /// The statuses whose application a developer signed.
    static std::vector<Status> carriedInBulk(const std::vector<Status>& among);
    /// The statuses whose application nobody signed.
    static std::vector<Status> leftOutOfBulk(const std::vector<Status>& among);
    static std::vector<Status> requestableInBulk(const std::vector<Status>& statuses,
                                                 const Ignored& ignoring);
    static std::vector<Status> leftOutOfBulk(const std::vector<Status>& statuses,
                                             const Ignored& ignoring);

    /// The note under a bulk request; none for fewer than one application.
    static std::optional<std::string> leftOutOfBulkNote(std::int64_t count);
    /// The resting line of an uncovered copy without a bundle identifier.
    static std::optional<std::string> unidentifiedRowLine(const Status& status);
    /// The resting line of an uncovered application nobody signed.
    static std::optional<std::string> unsignedRowLine(const Status& status);
    /// The menu entry standing in for the request on a copy without a bundle identifier.
    static std::string noBundleIDMenuTitle();
};

}  // namespace quellmark
