#pragma once
// The catalogue of other updaters that manage applications. Only the fixed TestFlight entry
// exists so far; the catalogue's other entries and lookups come with app discovery.
// Thread contract: the entry is made once, thread-safely, on first use; any thread.

#include "QuellmarkCore/scanning/ManagedUpdater.hpp"

namespace quellmark {

class ManagedUpdaterCatalog {
  public:
    ManagedUpdaterCatalog() = delete;

    /// "TestFlight", bundle identifier "com.apple.TestFlight".
    static const ManagedUpdater& testFlight();
};

}  // namespace quellmark
