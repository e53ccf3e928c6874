#include "QuellmarkCore/process/InstallLimits.hpp"

#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace quellmark {

namespace {

constexpr double kMissingFloorSeconds = 120;
constexpr double kBytesPerGigabyte = 1'000'000'000.0;

std::string overranSentence(InstallChild child, double limit) {
    const auto minutes = CommandExecutionError::minutes(limit);
    switch (child) {
    case InstallChild::backup:
        return fmt::format(fmt::runtime(tr("Backing up the installed copy took longer than {}, so Quellmark stopped the update")), minutes);
    case InstallChild::stage:
        return fmt::format(fmt::runtime(tr("Copying the new version into place took longer than {}, so Quellmark stopped the update")), minutes);
    case InstallChild::signature:
        return fmt::format(fmt::runtime(tr("Checking the code signature took longer than {}, so Quellmark stopped the update")), minutes);
    case InstallChild::gatekeeper:
        return fmt::format(fmt::runtime(tr("Gatekeeper took longer than {} to answer, so Quellmark stopped the update")), minutes);
    }
    return {};
}

}  // namespace

std::string_view rawValue(InstallChild child) noexcept {
    switch (child) {
    case InstallChild::backup:
        return "backup";
    case InstallChild::stage:
        return "stage";
    case InstallChild::signature:
        return "signature";
    case InstallChild::gatekeeper:
        return "gatekeeper";
    }
    return {};
}

std::optional<InstallChild> installChildFromRaw(std::string_view raw) noexcept {
    for (const auto child : kAllInstallChildren) {
        if (rawValue(child) == raw) {
            return child;
        }
    }
    return std::nullopt;
}

double InstallLimits::seconds(InstallChild child, std::int64_t bytes) const {
    const auto floorIt = floor.find(child);
    const double base = floorIt == floor.end() ? kMissingFloorSeconds : floorIt->second;
    const auto perIt = perGigabyte.find(child);
    const double per = perIt == perGigabyte.end() ? 0 : perIt->second;
    return base + static_cast<double>(std::max<std::int64_t>(bytes, 0)) / kBytesPerGigabyte * per;
}

std::int64_t InstallLimits::allocatedBytes(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    if (error) {
        return 0;
    }
    std::int64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // st_blocks counts 512-byte units whatever the file system's block size.
        total += static_cast<std::int64_t>(info.st_blocks) * 512;
    }
    return total;
}

const InstallLimits& InstallLimits::standard() {
    static const InstallLimits limits{
        {{InstallChild::backup, 120},
         {InstallChild::stage, 120},
         {InstallChild::signature, 600},
         {InstallChild::gatekeeper, 600}},
        {{InstallChild::backup, 180},
         {InstallChild::stage, 90},
         {InstallChild::signature, 90},
         {InstallChild::gatekeeper, 90}}};
    return limits;
}

InstallLimits InstallLimits::flat(double seconds) {
    InstallLimits limits;
    for (const auto child : kAllInstallChildren) {
        limits.floor[child] = seconds;
    }
    return limits;
}

InstallInterruption::InstallInterruption(InstallInterruptionKind kind, InstallChild child,
                                         double limit, std::string sentence)
    : KindedError(kind, std::move(sentence)), child_(child), limit_(limit) {}

InstallInterruption InstallInterruption::overran(InstallChild child, double limitSeconds) {
    return {InstallInterruptionKind::overran, child, limitSeconds,
            overranSentence(child, limitSeconds)};
}

InstallInterruption InstallInterruption::stopped() {
    return {InstallInterruptionKind::stopped, InstallChild::backup, 0, tr("Cancelled")};
}

bool InstallStop::request() {
    {
        std::lock_guard lock(mutex_);
        if (committed_) {
            return false;
        }
        requested_ = true;
    }
    // Outside the lock: stop callbacks run here and may ask `isRequested()`.
    source_.request_stop();
    return true;
}

bool InstallStop::isRequested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

bool InstallStop::commit() {
    std::lock_guard lock(mutex_);
    if (requested_) {
        return false;
    }
    committed_ = true;
    return true;
}

void InstallStop::release() {
    std::lock_guard lock(mutex_);
    committed_ = false;
}

}  // namespace quellmark
