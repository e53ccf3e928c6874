#pragma once
// A volume whose free space the test fixes (absent: the system gives no figure), for the
// downloader, the installers and the environment that makes them, so the machine's own fill
// never decides a test.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "QuellmarkCore/downloads/DiskSpace.hpp"

namespace quellmark::testing {

class FixedDiskSpace : public DiskSpace {
  public:
    explicit FixedDiskSpace(std::optional<std::int64_t> bytes) : bytes_(bytes) {}
    std::optional<std::int64_t> availableBytes(const std::filesystem::path&) const override {
        return bytes_;
    }

  private:
    std::optional<std::int64_t> bytes_;
};

/// Far more than any test writes.
inline constexpr std::int64_t kRoomyDiskBytes = std::int64_t{1} << 40;

}  // namespace quellmark::testing
