#pragma once
// Applications whose vendor publishes a release before rolling it out to every Mac, so a newly
// seen release is held back for a while.
//
// Thread contract: a static pure function over an immutable set built once; any thread.

#include <string_view>

namespace quellmark {

class StagedRolloutCatalog {
  public:
    StagedRolloutCatalog() = delete;

    /// Whether the lower-cased identifier is one of these applications.
    static bool holdsPublishedReleases(std::string_view bundleID);
};

}  // namespace quellmark
