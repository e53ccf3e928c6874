// What the disk image tool lists ("info -plist", "imageinfo -plist"), which names images and
// mount folders anyone can make. The first byte picks the listing: 'i' the image information,
// anything else the attached images. An image is released
// only when it is the user's and its file or a mount folder lies inside the program's staging or
// work folder, however its paths are spelt; it is forced off only at the program's own mount
// folder or when not mounted; a path's normal form is absolute, without "." or ".."; the image
// information names each file system once.

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <algorithm>
#include <set>

namespace quellmark::fuzz {
namespace {

using Mounts = DiskImageMounts;

const std::string kListingStaging = "/u/Support/Staging";
const std::string kListingWork = "/u/Support/Work";

bool listingIsInside(const std::string& path, const std::string& root) {
    const auto normal = Mounts::canonical(path);
    return normal.size() > root.size() + 1 && normal.starts_with(root + "/");
}

void checkListingNormalForm(const std::string& path) {
    const auto normal = Mounts::canonical(path);
    check(normal.starts_with('/'), "a normal form that is not absolute: " + normal);
    std::size_t start = 1;
    while (start <= normal.size()) {
        auto end = normal.find('/', start);
        if (end == std::string::npos) {
            end = normal.size();
        }
        const auto piece = std::string_view(normal).substr(start, end - start);
        check(piece != "." && piece != "..", "a normal form with a dot component: " + normal);
        start = end + 1;
    }
}

void checkListingRelease(const Mounts::Release& release, std::int64_t uid) {
    const auto& image = release.image;
    check(image.ownerUID == uid, "another user's image is released");
    bool inside = listingIsInside(image.imagePath, kListingStaging) ||
                  listingIsInside(image.imagePath, kListingWork);
    for (const auto& point : image.mountPoints) {
        inside = inside || listingIsInside(point, kListingWork);
    }
    check(inside, "an image outside the program's folders is released: " + image.imagePath);
    if (release.grip.kind == Mounts::Grip::Kind::own && !image.mountPoints.empty()) {
        const bool atOwnMount =
            std::any_of(image.mountPoints.begin(), image.mountPoints.end(), [](const auto& point) {
                const auto normal = Mounts::canonical(point);
                return normal.ends_with("/mount") && listingIsInside(point, kListingWork);
            });
        check(atOwnMount, "an image mounted elsewhere is forced off: " + image.imagePath);
    }
}

}  // namespace

QUELLMARK_FUZZ_TARGET(disk_image_listing) {
    if (data.empty()) {
        return;
    }
    const std::string_view listing = text(data.subspan(1));
    withinLinearTime(listing.size(), [&] {
        if (data[0] == 'i') {
            const auto names = Extractor::fileSystems(listing);
            check(std::set<std::string>(names.begin(), names.end()).size() == names.size(),
                  "a file system named twice");
            return;
        }
        const auto attached = Mounts::parse(listing);
        for (const auto& image : attached) {
            checkListingNormalForm(image.imagePath);
            for (const auto& point : image.mountPoints) {
                checkListingNormalForm(point);
            }
        }
        constexpr std::int64_t uid = 501;
        // A sweep that began after every folder was made: none counts as begun during it.
        const auto since = std::chrono::system_clock::time_point::max();
        for (const auto& release :
             Mounts::leftovers(attached, kListingStaging, kListingWork, {}, uid, since)) {
            checkListingRelease(release, uid);
        }
        for (const std::string key : {"com.example.app", "..", "mount"}) {
            for (const auto& release :
                 Mounts::landed(key, attached, kListingStaging, kListingWork, uid, 30)) {
                checkListingRelease(release, uid);
            }
        }
    });
}

}  // namespace quellmark::fuzz
