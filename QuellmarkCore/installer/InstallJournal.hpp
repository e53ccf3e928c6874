#pragma once
// The record a swap or an undo leaves while an application's bundle is split over its place, a
// set-aside copy and a staged copy, and the shapes of the transient folders beside an application
// that hold those copies. A journal is only ever acted on when its paths have exactly the shapes
// the installer makes: nothing outside the destination's own folder and its transient siblings.
//
// Thread contract: values and pure functions; any thread.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quellmark {

namespace transient_folder {

/// Hold the staged new copy of a swap.
inline constexpr std::string_view newCopy = ".quellmark-new-";
/// Hold the installed copy a swap set aside.
inline constexpr std::string_view oldCopy = ".quellmark-old-";
/// Hold the backup copy an undo puts back.
inline constexpr std::string_view restoreCopy = ".quellmark-restore-";
/// Hold the current copy an undo set aside.
inline constexpr std::string_view currentCopy = ".quellmark-current-";
/// Every prefix, in the order they are tried.
inline constexpr std::array<std::string_view, 4> all = {newCopy, oldCopy, restoreCopy,
                                                        currentCopy};
/// Where a set-aside copy may lie, and where a staged copy may lie.
inline constexpr std::array<std::string_view, 2> asidePrefixes = {oldCopy, currentCopy};
inline constexpr std::array<std::string_view, 2> stagedPrefixes = {newCopy, restoreCopy};

/// The transient folder holding `url`: `url` has the destination's file name and lies directly in
/// a folder, beside the destination, whose name begins with one of `prefixes`.
std::optional<std::filesystem::path> holding(const std::filesystem::path& url,
                                             const std::filesystem::path& destination,
                                             std::span<const std::string_view> prefixes);

/// `url` lies directly beside the destination with a prefixed name, or inside such a folder
/// under the destination's file name.
bool isTransient(const std::filesystem::path& url, const std::filesystem::path& destination,
                 std::span<const std::string_view> prefixes);

}  // namespace transient_folder

struct InstallJournal {
    /// The installed application bundle (absolute).
    std::string destination;
    /// Where the installed copy is set aside.
    std::string aside;
    /// The staged copy that replaces it.
    std::string staged;
    /// The application's bundle identifier; empty when the file had none.
    std::string bundleID;
    /// The copy at the destination passed every check after landing: a replay at start-up may
    /// keep it. Written only once those checks passed.
    bool landedChecksPassed = false;
    /// The backup this install makes (its planned name; the clone's ".app" shape counts too):
    /// it goes when the update does not stay. Empty for none.
    std::string backup{};
    /// The backup this undo puts back: it goes once the restored copy stays. Empty for none.
    std::string restoringFrom{};

    friend bool operator==(const InstallJournal&, const InstallJournal&) = default;

    struct Paths {
        std::filesystem::path destination;
        std::filesystem::path aside;
        std::filesystem::path staged;
        friend bool operator==(const Paths&, const Paths&) = default;
    };

    /// The folder of journals inside the backups root.
    static constexpr std::string_view folderName = "Transactions";

    /// "<backupDirectory>/Transactions/<identifier key>.json".
    static std::filesystem::path file(const std::filesystem::path& backupDirectory,
                                      std::string_view identifier);

    /// The three paths when they have the installer's shapes: all absolute without NUL, "." or
    /// ".." components, a destination ending in ".app" (any case) whose name has no transient
    /// prefix, the set-aside copy in a ".quellmark-old-" or ".quellmark-current-" place beside
    /// it, the staged copy in a ".quellmark-new-" or ".quellmark-restore-" place, all three
    /// different.
    static std::optional<Paths> validatedPaths(const InstallJournal& journal);

    /// Creates the folder and writes the file atomically; throws `FileError`.
    static void write(const InstallJournal& journal, const std::filesystem::path& file);
    /// The journal in `file`; nothing when it cannot be read or does not decode.
    static std::optional<InstallJournal> read(const std::filesystem::path& file);
};

/// JSON: {"destination", "aside", "staged", "bundleID", "landedChecksPassed", "backup",
/// "restoringFrom"}; the last three only when set. The three paths
/// must be strings (`JsonDecodeError`); a missing or non-text identifier or backup reads as
/// empty, a missing check mark as false; other keys are ignored.
void to_json(nlohmann::json& j, const InstallJournal& journal);
void from_json(const nlohmann::json& j, InstallJournal& journal);

}  // namespace quellmark
