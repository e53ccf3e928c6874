#pragma once
// A scan coordinator over fakes and a real "scan.json" in a temporary folder.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CoordinatorFakes.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark::testing {

struct Written {
    std::optional<ScanResult> previous;
    ScanResult stored;
};

class CoordinatorHarness {
  public:
    explicit CoordinatorHarness(const TempDir& folder) : cacheFile(folder / "scan.json") {}

    std::unique_ptr<ScanCoordinator> make(bool withInventory = false) {
        ScanCoordinator::Dependencies dependencies;
        dependencies.directories = {"/Applications"};
        dependencies.resolver = resolver;
        dependencies.listing = listing;
        dependencies.inventory = withInventory ? inventory : nullptr;
        dependencies.cacheFile = cacheFile;
        dependencies.onWrite = [this](const ScanStore::Shared& previous,
                                      const ScanResult& stored) {
            std::lock_guard lock(mutex_);
            written_.push_back({previous ? std::optional(*previous) : std::nullopt, stored});
        };
        dependencies.connections = connections;
        dependencies.progress = progress;
        dependencies.clock = clock;
        return std::make_unique<ScanCoordinator>(std::move(dependencies));
    }

    std::vector<Written> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }

    const std::filesystem::path cacheFile;
    std::shared_ptr<FakeListing> listing = std::make_shared<FakeListing>();
    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
    std::shared_ptr<FakeInventory> inventory = std::make_shared<FakeInventory>();
    std::shared_ptr<RecordingConnectionLog> connections =
        std::make_shared<RecordingConnectionLog>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScanProgressTracker> progress = std::make_shared<ScanProgressTracker>(clock);

  private:
    mutable std::mutex mutex_;
    std::vector<Written> written_;
};

}  // namespace quellmark::testing
