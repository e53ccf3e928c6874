#pragma once
// The Applications folders of other internal disks that hold App Store applications.
//
// A candidate volume is mounted directly in the volumes folder, is not the startup disk, is
// local, writable, browsable and APFS, and does not report an external bus. Its "Applications"
// folder counts when it is a real folder (not a link), the volume has no top-level "Users" or
// "System" entry (a system disk), and one of its bundles holds an App Store receipt
// ("Contents/_MASReceipt/receipt") or a wrapped phone application's "Wrapper/iTunesMetadata.plist".
//
// Nothing here fails outward: an unreadable mount table or folder simply contributes nothing.
// Thread contract: functions without state; any thread.

#include "QuellmarkCore/platform/MountTable.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class StoreDiskApplications {
  public:
    StoreDiskApplications() = delete;

    static constexpr std::string_view volumesFolder = "/Volumes";

    /// `folders` over this machine's mount table, with the volumes folder under the platform root.
    static std::vector<std::filesystem::path> onThisMac();
    static std::vector<MountedVolume> mountedVolumes();
    /// The trimmed mount points of the volumes that may hold such a folder, in table order.
    static std::vector<std::string> candidates(const std::vector<MountedVolume>& volumes,
                                               std::string_view volumesFolder);
    /// The volume's standardized Applications folder when it holds an App Store application.
    static std::optional<std::filesystem::path> storeFolder(std::string_view mountPoint);
    static std::vector<std::filesystem::path> folders(const std::vector<MountedVolume>& volumes,
                                                      std::string_view volumesFolder);

    /// Trailing "/" removed while longer than one character ("/" stays "/").
    static std::string trimmed(std::string_view text);
};

}  // namespace quellmark
