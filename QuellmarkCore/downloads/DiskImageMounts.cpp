#include "QuellmarkCore/downloads/DiskImageMounts.hpp"

#include "QuellmarkCore/platform/PropertyList.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quellmark {

namespace {

namespace fs = std::filesystem;

enum class MountPlace { ownMount, elsewhere };

std::vector<std::string> mountPieces(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) pieces.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return pieces;
}

std::optional<std::vector<std::string>> mountComponents(std::string_view path, const fs::path& root) {
    const std::string canonicalPath = DiskImageMounts::canonical(path);
    const std::string canonicalRoot = DiskImageMounts::canonical(root.string());
    const std::string prefix = canonicalRoot == "/" ? "/" : canonicalRoot + "/";
    if (canonicalPath.size() <= prefix.size() || canonicalPath.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    return mountPieces(std::string_view(canonicalPath).substr(prefix.size()));
}

std::optional<std::pair<std::string, MountPlace>> mountPlace(const DiskImageMounts::Attached& image,
                                                             const fs::path& staging, const fs::path& work) {
    for (const auto& point : image.mountPoints) {
        const auto pieces = mountComponents(point, work);
        if (!pieces) continue;
        const auto& p = *pieces;
        if ((p.size() == 2 && p[1] == "mount") || (p.size() == 3 && p[1] == "nested" && p[2] == "mount")) {
            return std::pair{p[0], MountPlace::ownMount};
        }
    }
    for (const auto* root : {&work, &staging}) {
        const auto pieces = mountComponents(image.imagePath, *root);
        if (pieces && !pieces->empty()) {
            return std::pair{pieces->front(), image.mountPoints.empty() ? MountPlace::ownMount : MountPlace::elsewhere};
        }
    }
    for (const auto& point : image.mountPoints) {
        const auto pieces = mountComponents(point, work);
        if (pieces && !pieces->empty()) return std::pair{pieces->front(), MountPlace::elsewhere};
    }
    return std::nullopt;
}

// The folder's creation time, when the file system records one.
std::optional<std::chrono::system_clock::time_point> mountFolderBirth(const fs::path& folder) {
    struct statx info {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec)));
}

DiskImageMounts::Grip gripFor(MountPlace place, double settle) {
    return place == MountPlace::elsewhere ? DiskImageMounts::Grip::lent(settle) : DiskImageMounts::Grip::own();
}

std::function<bool(const std::vector<std::string>&)> mountCommand(const DiskImageToolRun& tool) {
    return [&tool](const std::vector<std::string>& arguments) {
        try {
            tool(std::string(DiskImageTool::path), arguments, std::nullopt, {});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
}

void releaseInOrder(const std::vector<DiskImageMounts::Release>& releases, const DiskImageToolRun& tool,
                    const DiskImageSleep& sleep) {
    for (const auto kind : {DiskImageMounts::Grip::Kind::own, DiskImageMounts::Grip::Kind::lent}) {
        for (const auto& release : releases) {
            if (release.grip.kind != kind) continue;
            const auto isAttached = [&] {
                const auto now = DiskImageMounts::attached(tool);
                return std::any_of(now.begin(), now.end(), [&](const DiskImageMounts::Attached& a) {
                    return a.imagePath == release.image.imagePath && a.device == release.image.device;
                });
            };
            DiskImageMounts::detach(release.image.device, release.grip, isAttached, mountCommand(tool), sleep);
        }
    }
}

}  // namespace

std::vector<DiskImageMounts::Attached> DiskImageMounts::attached(const DiskImageToolRun& tool) {
    try {
        return parse(tool(std::string(DiskImageTool::path), {"info", "-plist"}, std::nullopt, {}));
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<DiskImageMounts::Attached> DiskImageMounts::parse(std::string_view listing) {
    std::vector<Attached> images;
    const auto root = diskImagePropertyList(listing);
    if (!root) return images;
    const auto* list = root->find("images");
    const auto* array = list != nullptr ? list->as<plist::Array>() : nullptr;
    if (array == nullptr) return images;
    for (const auto& item : *array) {
        if (!item.is<plist::Dictionary>()) continue;
        const std::string* imagePath = item.string("image-path");
        const auto* entitiesValue = item.find("system-entities");
        const auto* entities = entitiesValue != nullptr ? entitiesValue->as<plist::Array>() : nullptr;
        if (imagePath == nullptr || entities == nullptr) continue;
        Attached image;
        image.imagePath = *imagePath;
        std::optional<std::string> device;
        for (const auto& entity : *entities) {
            if (!entity.is<plist::Dictionary>()) continue;
            if (const std::string* dev = entity.string("dev-entry"); dev != nullptr) {
                if (!device || dev->size() < device->size()) device = *dev;
            }
            if (const std::string* point = entity.string("mount-point"); point != nullptr) {
                image.mountPoints.push_back(*point);
            }
        }
        if (!device) continue;
        image.device = *device;
        if (const auto* owner = item.find("owner-uid"); owner != nullptr) {
            if (const auto* number = owner->as<std::int64_t>(); number != nullptr) image.ownerUID = *number;
        }
        images.push_back(std::move(image));
    }
    return images;
}

std::vector<DiskImageMounts::Attempt> DiskImageMounts::attempts(const std::string& device, const Grip& grip) {
    if (grip.kind == Grip::Kind::own) {
        return {{0, {"detach", device}}, {0.5, {"detach", device, "-force"}}, {2, {"detach", device, "-force"}}};
    }
    std::vector<Attempt> schedule;
    for (const double pause : {grip.settle, 30.0, 60.0, 120.0}) schedule.push_back({pause, {"detach", device}});
    return schedule;
}

bool DiskImageMounts::detach(const std::string& device, const Grip& grip, const std::function<bool()>& isAttached,
                             const std::function<bool(const std::vector<std::string>&)>& hdiutil,
                             const DiskImageSleep& sleep) {
    for (const auto& attempt : attempts(device, grip)) {
        if (attempt.pause > 0) (sleep ? sleep : diskImageSleep)(attempt.pause);
        if (!isAttached()) return true;
        if (hdiutil(attempt.arguments)) return true;
    }
    return !isAttached();
}

std::string DiskImageMounts::canonical(std::string_view path) {
    std::vector<std::string> kept;
    for (auto& piece : mountPieces(path)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(piece));
    }
    if (kept.size() > 1 && kept[0] == "private" && (kept[1] == "var" || kept[1] == "tmp" || kept[1] == "etc")) {
        kept.erase(kept.begin());
    }
    std::string out;
    for (const auto& piece : kept) out += "/" + piece;
    return out.empty() ? "/" : out;
}

std::vector<DiskImageMounts::Release> DiskImageMounts::leftovers(const std::vector<Attached>& attached,
                                                                 const fs::path& staging, const fs::path& work,
                                                                 const std::set<std::string>& keeping,
                                                                 std::int64_t uid,
                                                                 std::chrono::system_clock::time_point since) {
    std::vector<Release> releases;
    for (const auto& image : attached) {
        if (!image.ownerUID || *image.ownerUID != uid) continue;
        const auto place = mountPlace(image, staging, work);
        if (!place) continue;
        if (keeping.count(place->first) != 0) continue;
        // An extraction that began during the sweep.
        if (const auto born = mountFolderBirth(work / place->first); born && *born >= since) continue;
        releases.push_back({image, gripFor(place->second, 0)});
    }
    return releases;
}

std::vector<DiskImageMounts::Release> DiskImageMounts::landed(const std::string& key,
                                                              const std::vector<Attached>& attached,
                                                              const fs::path& staging, const fs::path& work,
                                                              std::int64_t uid, double settle) {
    std::vector<Release> releases;
    for (const auto& image : attached) {
        if (!image.ownerUID || *image.ownerUID != uid) continue;
        const auto place = mountPlace(image, staging, work);
        if (!place || place->first != key) continue;
        releases.push_back({image, gripFor(place->second, settle)});
    }
    return releases;
}

void DiskImageMounts::releaseLeftovers(const std::vector<Attached>& attached, const fs::path& staging,
                                       const fs::path& work, const std::set<std::string>& keeping,
                                       std::chrono::system_clock::time_point since, const DiskImageToolRun& tool,
                                       const DiskImageSleep& sleep) {
    releaseInOrder(leftovers(attached, staging, work, keeping, static_cast<std::int64_t>(::getuid()), since), tool,
                   sleep);
}

void DiskImageMounts::releaseLanded(const std::string& key, const fs::path& staging, const fs::path& work,
                                    double settle, const DiskImageToolRun& tool, const DiskImageSleep& sleep) {
    releaseInOrder(landed(key, attached(tool), staging, work, static_cast<std::int64_t>(::getuid()), settle), tool,
                   sleep);
}

std::optional<std::string> DiskImageMounts::mountedDevice(const fs::path& mountPoint, const DiskImageToolRun& tool) {
    const std::string wanted = canonical(fs::absolute(mountPoint).string());
    for (const auto& image : attached(tool)) {
        for (const auto& point : image.mountPoints) {
            if (canonical(point) == wanted && image.device.rfind("/dev/", 0) == 0) return image.device;
        }
    }
    return std::nullopt;
}

void DiskImageMounts::detachOwnMount(const fs::path& mountPoint, const DiskImageToolRun& tool,
                                     const DiskImageSleep& sleep) {
    const auto device = mountedDevice(mountPoint, tool);
    if (!device) return;
    detach(*device, Grip::own(), [&] { return mountedDevice(mountPoint, tool) == device; }, mountCommand(tool), sleep);
}

}  // namespace quellmark
