#pragma once
// A fresh folder under the system temporary folder, removed with everything in it at destruction.

#include <filesystem>
#include <string>
#include <string_view>

namespace quellmark::testing {

class TempDir {
public:
    TempDir();
    /// A fresh folder inside `parent` (another file system, for example).
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    /// `path() / relative`.
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    /// Writes `contents` to `relative` (creating parent folders) and returns the full path.
    std::filesystem::path write(std::string_view relative, std::string_view contents) const;
    /// Reads a whole file below this folder.
    std::string read(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

}  // namespace quellmark::testing
