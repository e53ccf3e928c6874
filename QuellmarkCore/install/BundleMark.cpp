#include "QuellmarkCore/install/BundleMark.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cstdint>

namespace quellmark {

namespace {

double secondsOf(const struct timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

std::optional<std::string> BundleMark::of(const std::filesystem::path& bundle) {
    struct stat folder {};
    if (::lstat(bundle.c_str(), &folder) != 0) {
        return std::nullopt;
    }
    std::uint64_t plistSize = 0;
    double plistTime = 0;
    struct stat plist {};
    if (::lstat((bundle / "Contents/Info.plist").c_str(), &plist) == 0) {
        plistSize = static_cast<std::uint64_t>(plist.st_size);
        plistTime = secondsOf(plist.st_mtim);
    }
    return fmt::format("{}-{:.0f}-{}-{:.0f}", static_cast<std::uint64_t>(folder.st_ino),
                       secondsOf(folder.st_mtim), plistSize, plistTime);
}

}  // namespace quellmark
