#include "QuellmarkCore/install/CustomIcon.hpp"

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quellmark {

namespace {

std::string errorText(int number) { return std::generic_category().message(number); }

/// The item's own kind, never a link's target; nothing when it is absent or unreadable.
std::optional<struct stat> ownStatus(const std::filesystem::path& item) {
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

bool isOwnDirectory(const std::filesystem::path& item) {
    const auto status = ownStatus(item);
    return status && S_ISDIR(status->st_mode);
}

}  // namespace

std::optional<CustomIcon::Saved> CustomIcon::read(const std::filesystem::path& bundle) {
    if (!isOwnDirectory(bundle)) {
        return std::nullopt;
    }
    const auto folderInfo = xattr::getExact(bundle, kFinderInfo);
    if (!folderInfo || folderInfo->size() != kFinderInfoSize ||
        (static_cast<unsigned char>((*folderInfo)[kFlagsByte]) & kHasCustomIcon) == 0) {
        return std::nullopt;
    }
    const auto iconFile = bundle / fileName;
    const auto status = ownStatus(iconFile);
    if (!status || !S_ISREG(status->st_mode) || status->st_size != 0) {
        return std::nullopt;
    }
    auto fork = xattr::getExact(iconFile, kResourceFork);
    if (!fork || fork->empty()) {
        return std::nullopt;
    }
    auto info = xattr::getExact(iconFile, kFinderInfo);
    if (!info || info->size() != kFinderInfoSize) {
        info = std::string(kFinderInfoSize, '\0');
        (*info)[kFlagsByte] = static_cast<char>(kInvisible);
    }
    return Saved{std::move(*fork), std::move(*info)};
}

bool CustomIcon::isSet(const std::filesystem::path& bundle) { return read(bundle).has_value(); }

CustomIcon::Carry CustomIcon::put(const Saved& saved, const std::filesystem::path& app) {
    if (isSet(app)) {
        return Carry::nothing();
    }
    if (!isOwnDirectory(app)) {
        return Carry::failed("the new copy is not a folder");
    }
    const auto iconFile = app / fileName;
    if (const auto status = ownStatus(iconFile)) {
        if (!S_ISREG(status->st_mode) || ::unlink(iconFile.c_str()) != 0) {
            return Carry::failed("something other than an icon file is in its place");
        }
    } else if (errno != ENOENT) {
        return Carry::failed("something other than an icon file is in its place");
    }
    const int file = ::open(iconFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        return Carry::failed("the icon file could not be created: " + errorText(errno));
    }
    const bool written = xattr::setOpen(file, kResourceFork, saved.resourceFork) &&
                         xattr::setOpen(file, kFinderInfo, saved.finderInfo);
    const std::string writeError = written ? std::string() : errorText(errno);
    ::close(file);
    if (!written) {
        ::unlink(iconFile.c_str());
        return Carry::failed("the icon could not be written: " + writeError);
    }
    auto folderInfo = xattr::getExact(app, kFinderInfo);
    if (!folderInfo || folderInfo->size() != kFinderInfoSize) {
        folderInfo = std::string(kFinderInfoSize, '\0');
    }
    (*folderInfo)[kFlagsByte] =
        static_cast<char>(static_cast<unsigned char>((*folderInfo)[kFlagsByte]) | kHasCustomIcon);
    if (!xattr::set(app, kFinderInfo, *folderInfo)) {
        const std::string flagError = errorText(errno);
        ::unlink(iconFile.c_str());
        return Carry::failed("the custom icon flag could not be set: " + flagError);
    }
    return Carry::carried();
}

CustomIcon::Carry CustomIcon::carry(const std::filesystem::path& old,
                                    const std::filesystem::path& copy, std::string_view name) {
    const auto saved = read(old);
    const Carry outcome = saved ? put(*saved, copy) : Carry::nothing();
    outcome.log("custom icon", name);
    return outcome;
}

CustomIcon::Kept::Kept(const std::vector<std::filesystem::path>& apps) {
    for (const auto& app : apps) {
        if (auto saved = read(app)) {
            icons_.emplace_back(app, std::move(*saved));
        }
    }
}

std::vector<CustomIcon::Carry> CustomIcon::Kept::putBack() const {
    return Carry::putBackEach(icons_, &put, "custom icon");
}

}  // namespace quellmark
