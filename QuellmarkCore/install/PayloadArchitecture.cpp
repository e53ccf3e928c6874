#include "QuellmarkCore/install/PayloadArchitecture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {
namespace {

constexpr std::size_t kHeaderBytes = 4096;

}  // namespace

std::optional<PayloadArchitecture::CpuTypes> PayloadArchitecture::slices(
    const std::filesystem::path& bundle) {
    const auto executable = TrustPolicy::mainExecutable(bundle);
    if (!executable) {
        return std::nullopt;
    }
    const int fd = ::open(executable->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::uint8_t buffer[kHeaderBytes];
    std::size_t got = 0;
    bool failed = false;
    while (got < kHeaderBytes) {
        const ssize_t n = ::read(fd, buffer + got, kHeaderBytes - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed) {
        return std::nullopt;
    }
    return slicesInHeader(std::span<const std::uint8_t>(buffer, got));
}

std::optional<PayloadArchitecture::CpuTypes> PayloadArchitecture::slicesInHeader(
    std::span<const std::uint8_t> bytes) {
    const auto magic = macho::readBigEndian32(bytes, 0);
    if (!magic) {
        return std::nullopt;
    }
    if (*magic == macho::kFatMagic || *magic == macho::kFatMagic64) {
        const std::size_t entrySize = *magic == macho::kFatMagic ? 20 : 32;
        const auto count = macho::readBigEndian32(bytes, 4);
        if (!count || *count == 0 || *count > 20) {
            return std::nullopt;
        }
        CpuTypes types;
        for (std::uint32_t index = 0; index < *count; ++index) {
            const auto type = macho::readBigEndian32(bytes, 8 + index * entrySize);
            if (!type) {
                return std::nullopt;
            }
            types.insert(static_cast<std::int32_t>(*type));
        }
        return types;
    }
    // Single-architecture files in little-endian order only: CE FA ED FE or CF FA ED FE.
    const auto little = macho::readLittleEndian32(bytes, 0);
    if (*little == macho::kMagic32 || *little == macho::kMagic64) {
        const auto type = macho::readLittleEndian32(bytes, 4);
        if (!type) {
            return std::nullopt;
        }
        return CpuTypes{static_cast<std::int32_t>(*type)};
    }
    return std::nullopt;
}

bool PayloadArchitecture::refuses(const std::optional<CpuTypes>& payload,
                                  const std::optional<CpuTypes>& installed, std::int32_t running) {
    if (!payload || !installed || installed->empty() || !installed->contains(running)) {
        return false;
    }
    return !payload->contains(running);
}

std::optional<std::string> PayloadArchitecture::refusal(const std::optional<CpuTypes>& payload,
                                                        const std::optional<CpuTypes>& installed,
                                                        std::int32_t running) {
    if (!refuses(payload, installed, running)) {
        return std::nullopt;
    }
    if (running == arm64) {
        return tr("this build is for Intel Macs only, and the copy you have runs natively on "
                  "Apple silicon");
    }
    return tr("this build is for Apple silicon only, so it would not open on this Intel Mac");
}

std::int32_t PayloadArchitecture::runningNative() {
    return MachineFacts::current()->runsOnAppleSilicon() ? arm64 : x86_64;
}

}  // namespace quellmark
