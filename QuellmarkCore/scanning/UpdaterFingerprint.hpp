#pragma once
// Names the updater an application bundle embeds, from its Info.plist, the frameworks it ships and
// its executable's strings, and tells whether the bundle records where it was downloaded from.
// Cheap tests come first; the executable's strings are read only when nothing else matched.
// Thread contract: pure functions over the file system; any thread.

#include <cstdint>
#include <filesystem>

#include "QuellmarkCore/models/UpdaterMechanism.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"

namespace quellmark {

class UpdaterFingerprint {
  public:
    UpdaterFingerprint() = delete;

    static constexpr std::string_view kWhereFromsAttribute = "com.apple.metadata:kMDItemWhereFroms";

    /// `runningArchitecture` chooses the slice whose strings the Tauri test reads.
    static UpdaterMechanism read(const std::filesystem::path& bundle,
                                 const plist::Dictionary& infoPlist, bool hasMASReceipt,
                                 std::int32_t runningArchitecture);
    static bool isTauri(const std::filesystem::path& bundle, const plist::Dictionary& infoPlist,
                        std::int32_t runningArchitecture);
    /// The bundle itself (a link not followed) carries a non-empty where-froms attribute.
    static bool hasDownloadOrigin(const std::filesystem::path& bundle);
};

}  // namespace quellmark
