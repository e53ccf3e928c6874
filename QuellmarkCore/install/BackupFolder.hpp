#pragma once
// Where kept copies of replaced applications live and how they are named. The default root is
// "<support>/Backups.noindex"; a folder the person chose holds a root of its own,
// "Quellmark Backups.noindex", and nothing else in it is touched. Each application has a folder
// per identifier key; a finished copy is "backup-<seconds>-<UUID>.zip" (or ".app" for a clone)
// and one still being written carries a further ".partial".
//
// A chosen folder is refused when it is inside an application bundle or inside a scanned folder
// (copies there would be replaced with the app or listed as installed apps), when it is missing
// or when the person cannot write to it; a link is judged both as written and by where it leads,
// and copies go where it leads. Copies live in user-writable space: nothing here or in
// the store trusts their modes.
//
// Thread contract: pure functions and synchronous file-system work on the caller's thread.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::backup_folder {

/// The folder created inside a folder the person chose.
inline constexpr std::string_view ownedDirectoryName = "Quellmark Backups.noindex";
/// The extensions of a finished copy: an archive and a clone.
inline constexpr std::string_view zipShape = "zip";
inline constexpr std::string_view appShape = "app";
/// The further extension of a copy still being written.
inline constexpr std::string_view partialExtension = "partial";

enum class Refusal { missing, notWritable, insideAppBundle, insideScanLocation };

struct Resolution {
    /// Where new copies go.
    std::filesystem::path location;
    /// The chosen folder, standardized; nothing when none was chosen.
    std::optional<std::filesystem::path> chosen;
    /// Why the chosen folder is not used.
    std::optional<Refusal> refusal;

    /// `location` is the default root.
    bool isDefault() const noexcept { return !chosen || refusal.has_value(); }
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

/// Resolves the chosen folder against the default root; never fails.
Resolution resolve(const std::optional<std::string>& chosen,
                   const std::filesystem::path& defaultRoot,
                   const std::vector<std::filesystem::path>& scanLocations);

/// The sentence the settings show for a refusal.
std::string refusalSentence(Refusal refusal);

/// The roots copies are looked for in: the location first, then the default root when they
/// differ.
std::vector<std::filesystem::path> roots(const Resolution& resolution,
                                         const std::filesystem::path& defaultRoot);

/// `location` created with any missing folders; throws `std::filesystem::filesystem_error`.
std::filesystem::path prepareForOpening(const Resolution& resolution);

/// The per-application folder of `identifier` in `location`.
std::filesystem::path applicationDirectory(const std::filesystem::path& location,
                                           std::string_view identifier);

/// A new copy's name in the per-application folder: "backup-<seconds>-<UUID>.zip".
std::filesystem::path nextBackupPath(const std::filesystem::path& location,
                                     std::string_view identifier,
                                     std::chrono::system_clock::time_point date);

/// The name is that of a finished copy.
bool isQuellmarkBackup(const std::filesystem::path& url);

/// When an unfinished copy was started; nothing when `url` is not one.
std::optional<std::chrono::system_clock::time_point> unfinishedBackupStart(
    const std::filesystem::path& url);

/// The entries of a folder (hidden ones when asked); nothing when it is not a folder (a link is
/// not followed) or cannot be listed.
std::optional<std::vector<std::filesystem::path>> entries(const std::filesystem::path& folder,
                                                          bool includeHidden);

}  // namespace quellmark::backup_folder

namespace quellmark {

/// Why a copy could not be made, read from the failure text.
enum class BackupRefusal { unreadable, other };

BackupRefusal readBackupRefusal(std::string_view failureText);

}  // namespace quellmark

namespace quellmark::backup_relocation {

/// The current name of the default root.
inline constexpr std::string_view directoryName = "Backups.noindex";
/// The name earlier versions used.
inline constexpr std::string_view legacyDirectoryName = "Backups";

/// Moves the legacy root into the current one (renamed whole, or merged without overwriting);
/// returns the old locations of the clones that moved. Failures are ignored item by item.
std::vector<std::filesystem::path> run(const std::filesystem::path& support);

}  // namespace quellmark::backup_relocation
