// The disk image registry ("DiskImages.json"), which stands for the mount table and which anything
// running as the user can rewrite. Whatever it holds, the tool's "info -plist" answers without
// failing and prints a property list the mount housekeeping reads (an unreadable one would hide
// every attached image from the leftover sweep); each image listed has one device and one mount
// folder; and the listing is stable: a registry rebuilt from what was listed lists the same.

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/DiskImageTool.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

namespace quellmark::fuzz {
namespace {

std::string registryInfo(const std::filesystem::path& registry) {
    DiskImageTool::Settings settings;
    settings.registry = registry;
    // "info" never runs 7-Zip; a path that cannot start makes sure of it.
    settings.sevenZip = scratch() / "no-7z";
    settings.limiter.clear();
    try {
        return DiskImageTool(settings).run(std::string(DiskImageTool::path), {"info", "-plist"},
                                           std::nullopt, {});
    } catch (const std::exception& error) {
        fail(std::string("\"info -plist\" failed over a registry: ") + error.what());
    }
}

std::string registryFromListing(const std::vector<DiskImageMounts::Attached>& images) {
    auto records = nlohmann::json::array();
    for (const auto& image : images) {
        records.push_back({{"imagePath", image.imagePath},
                           {"device", image.device},
                           {"mountPoint", image.mountPoints.front()},
                           {"ownerUID", image.ownerUID.value_or(0)},
                           {"folderDevice", 0},
                           {"folderInode", 0}});
    }
    return nlohmann::json{{"images", records}}.dump();
}

}  // namespace

QUELLMARK_FUZZ_TARGET(disk_image_registry) {
    withinLinearTime(data.size(), [&] {
        freshFolder("disk_image_registry");
        const auto registry = writeScratch("disk_image_registry/DiskImages.json", data);
        const auto listing = registryInfo(registry);
        check(diskImagePropertyList(listing).has_value(),
              "the registry's listing is not a property list: " + listing);
        const auto images = DiskImageMounts::parse(listing);
        for (const auto& image : images) {
            check(image.mountPoints.size() == 1, "a listed image without exactly one mount folder");
            check(image.ownerUID.has_value(), "a listed image without its owner");
        }

        const auto rebuilt = registryFromListing(images);
        const auto again = DiskImageMounts::parse(registryInfo(writeScratch(
            "disk_image_registry/DiskImages.json",
            Bytes(reinterpret_cast<const std::uint8_t*>(rebuilt.data()), rebuilt.size()))));
        check(again == images, "a registry rebuilt from its listing lists other images");
    });
}

}  // namespace quellmark::fuzz
