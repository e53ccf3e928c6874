#include "QuellmarkCore/downloads/DiskSpace.hpp"

#include <sys/statvfs.h>

#include <limits>

namespace quellmark {

DiskSpace::~DiskSpace() = default;

std::optional<std::int64_t> DiskSpace::availableBytes(const std::filesystem::path& location) const {
    struct statvfs volume {};
    if (::statvfs(location.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    const auto blockSize = static_cast<unsigned __int128>(volume.f_frsize);
    const unsigned __int128 bytes = blockSize * volume.f_bavail;
    constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
    return bytes > static_cast<unsigned __int128>(kLargest) ? kLargest
                                                            : static_cast<std::int64_t>(bytes);
}

std::shared_ptr<const DiskSpace> DiskSpace::system() {
    static const auto shared = std::make_shared<const DiskSpace>();
    return shared;
}

}  // namespace quellmark
