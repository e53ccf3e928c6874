#pragma once
// The folders searched for applications: "/Applications" (under the platform root), the home
// Applications folder, the folders the user added, and the Applications folders of other disks
// that hold App Store applications. The same list feeds the scan and the folder watcher, and is
// computed afresh at every call so a disk mounted since is picked up.
//
// Folders are file-system paths (the file URLs of the platform): standardized ("." and ".."
// removed, no trailing "/"), without duplicates compared as exact strings, the first occurrence
// kept. Added folders are not checked for existence.
//
// Thread contract: a pure function apart from reading the platform root; any thread.

#include <filesystem>
#include <string>
#include <vector>

namespace quellmark {

class ScanFolders {
  public:
    ScanFolders() = delete;

    static std::vector<std::filesystem::path> list(
        const std::filesystem::path& home, const std::vector<std::string>& added,
        const std::vector<std::filesystem::path>& otherDisks);
};

}  // namespace quellmark
