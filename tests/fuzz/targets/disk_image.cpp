// A downloaded disk image's own bytes, as the disk image tool of this system reads them: 7-Zip
// lists and unpacks the image, and the tool screens the listing and the unpacked tree. Whatever
// the bytes, "imageinfo -plist" prints a property list or fails with the tool's failure; "attach"
// fails with that failure alone and leaves no folder and no record behind, or lands a tree inside
// the mount folder that holds no device, FIFO or socket, no set-id, sticky, group- or
// other-writable entry and no link resolving outside it, recorded once in the registry as the
// user's; "detach" then removes the folder and the record.

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/DiskImageTool.hpp"
#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace quellmark::fuzz {
namespace {

namespace fs = std::filesystem;

struct ImageFuzzDiskSpace : DiskSpace {
    std::optional<std::int64_t> availableBytes(const fs::path&) const override {
        return std::int64_t{1} << 40;
    }
};

// Small caps keep a unit quick; the screen's rules are the same at any size.
DiskImageTool imageFuzzTool(const fs::path& registry) {
    DiskImageTool::Settings settings;
    settings.registry = registry;
    settings.limits = UnpackLimits{.maxEntries = 2'000, .maxBytes = 16 << 20};
    settings.diskSpace = std::make_shared<ImageFuzzDiskSpace>();
    settings.timeoutSeconds = 60;
    return DiskImageTool(settings);
}

std::string imageFuzzRun(const DiskImageTool& tool, const std::vector<std::string>& arguments,
                         bool& failed) {
    failed = false;
    try {
        return tool.run(std::string(DiskImageTool::path), arguments, std::nullopt, {});
    } catch (const ExtractError&) {
        failed = true;
    } catch (const std::exception& error) {
        fail(arguments.front() + " failed with another error: " + error.what());
    }
    return {};
}

bool imageFuzzInside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

void checkMountedTree(const fs::path& mount) {
    const fs::path root = fs::canonical(mount);
    for (auto it = fs::recursive_directory_iterator(mount);
         it != fs::recursive_directory_iterator(); ++it) {
        struct stat info {};
        const auto name = it->path().string();
        check(::lstat(it->path().c_str(), &info) == 0, "a mounted entry cannot be read: " + name);
        check(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode),
              "a mounted device, FIFO or socket: " + name);
        if (S_ISLNK(info.st_mode)) {
            // 7-Zip roots an absolute link inside the folder, so the usual link to the
            // Applications folder lands pointing at itself: a loop leads nowhere.
            std::error_code error;
            const auto resolved = fs::weakly_canonical(it->path(), error);
            if (error == std::errc::too_many_symbolic_link_levels) {
                continue;
            }
            check(!error, "a mounted link cannot be followed: " + name);
            check(resolved == root || imageFuzzInside(resolved, root),
                  "a mounted link resolves outside the mount folder: " + name + " -> " +
                      resolved.string());
        } else {
            check((info.st_mode & 07022) == 0,
                  "a mounted entry kept a set-id, sticky or shared-write bit: " + name);
        }
    }
}

std::vector<DiskImageMounts::Attached> imageFuzzListing(const DiskImageTool& tool) {
    bool failed = false;
    const auto listing = imageFuzzRun(tool, {"info", "-plist"}, failed);
    check(!failed, "\"info -plist\" failed");
    return DiskImageMounts::parse(listing);
}

}  // namespace

QUELLMARK_FUZZ_TARGET(disk_image) {
    // Not timed: 7-Zip's work follows what the image unpacks to, bounded by the caps, and
    // libFuzzer's timeout catches a stall.
    const auto folder = freshFolder("disk_image");
    const auto image = writeScratch("disk_image/Image.dmg", data);
    const auto staging = folder / "work";
    fs::create_directory(staging);
    const auto mount = staging / "mount";
    const auto tool = imageFuzzTool(folder / "DiskImages.json");

    bool failed = false;
    const auto info = imageFuzzRun(tool, {"imageinfo", "-plist", image.string()}, failed);
    check(failed || diskImagePropertyList(info).has_value(),
          "\"imageinfo -plist\" printed no property list: " + info);

    const auto attached = imageFuzzRun(
        tool, {"attach", image.string(), "-nobrowse", "-mountpoint", mount.string()}, failed);
    if (failed) {
        check(!fs::exists(fs::symlink_status(mount)), "a failed attach left its mount folder");
        check(fs::is_empty(staging), "a failed attach left something beside its mount folder");
        check(imageFuzzListing(tool).empty(), "a failed attach left its record");
        return;
    }
    const auto tab = attached.find("\t\t");
    check(tab != std::string::npos && attached.ends_with("\n"), "an attach answer: " + attached);
    const auto device = attached.substr(0, tab);
    check(attached.substr(tab + 2) == mount.string() + "\n",
          "an attach answered another folder: " + attached);
    check(fs::is_directory(fs::symlink_status(mount)), "an attach made no mount folder");
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(staging)) {
        beside.push_back(entry.path());
    }
    check(beside == std::vector<fs::path>{mount}, "an attach wrote beside its mount folder");
    checkMountedTree(mount);

    const auto images = imageFuzzListing(tool);
    check(images.size() == 1 && images.front().device == device &&
              images.front().imagePath == image.string() &&
              images.front().mountPoints == std::vector<std::string>{mount.string()} &&
              images.front().ownerUID == static_cast<std::int64_t>(::getuid()),
          "an attached image is not listed as it was attached");

    imageFuzzRun(tool, {"detach", device}, failed);
    check(!failed, "an attached image does not detach");
    check(!fs::exists(fs::symlink_status(mount)), "a detach left the mount folder");
    check(imageFuzzListing(tool).empty(), "a detach left the record");
}

}  // namespace quellmark::fuzz
