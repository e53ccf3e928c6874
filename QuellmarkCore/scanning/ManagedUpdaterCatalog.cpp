#include "QuellmarkCore/scanning/ManagedUpdaterCatalog.hpp"

namespace quellmark {

const ManagedUpdater& ManagedUpdaterCatalog::testFlight() {
    static const ManagedUpdater entry{"TestFlight", "com.apple.TestFlight", std::nullopt,
                                      std::nullopt};
    return entry;
}

}  // namespace quellmark
