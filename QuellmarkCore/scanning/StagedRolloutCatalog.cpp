#include "QuellmarkCore/scanning/StagedRolloutCatalog.hpp"

#include <set>
#include <string>

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

bool StagedRolloutCatalog::holdsPublishedReleases(std::string_view bundleID) {
    static const std::set<std::string, std::less<>> bundleIDs{"com.anthropic.claudefordesktop"};
    return bundleIDs.contains(unicode::lowercased(bundleID));
}

}  // namespace quellmark
