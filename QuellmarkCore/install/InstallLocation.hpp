#pragma once
// Where the program itself runs from: whether to offer moving it into the Applications folder
// (and why), to say that folder needs an administrator before the program can update itself, or
// to leave it be; where a translocated copy came from in the Downloads folder; and clearing the
// quarantine mark of the program's own copy after it moved itself.
//
// Thread contract: pure functions, except `MovedCopyQuarantine::clear`, which changes extended
// attributes of the bundle on the calling thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quellmark {

struct InstallLocationVerdict {
    enum class MoveReason { translocated, readOnlyVolume, syncedFolder, downloads };

    struct OfferMove {
        MoveReason reason = MoveReason::translocated;
        friend bool operator==(const OfferMove&, const OfferMove&) = default;
    };
    struct Fine {
        friend bool operator==(const Fine&, const Fine&) = default;
    };
    struct NeedsAdministrator {
        friend bool operator==(const NeedsAdministrator&, const NeedsAdministrator&) = default;
    };
    std::variant<OfferMove, Fine, NeedsAdministrator> value = Fine{};
    friend bool operator==(const InstallLocationVerdict&, const InstallLocationVerdict&) = default;

    /// What the program collects about its own bundle.
    struct Facts {
        std::string path;
        std::string home;
        bool isUbiquitous = false;
        bool onReadOnlyVolume = false;
        bool bundleWritable = false;
        bool folderWritable = false;
    };

    /// "translocated", "readOnlyVolume", "syncedFolder", "downloads".
    static std::string_view rawValue(MoveReason reason) noexcept;

    /// The first that holds: translocated, read-only volume, synced folder, Downloads (offer a
    /// move); in the Applications folder (fine when bundle and folder are writable, else an
    /// administrator is needed); anywhere else fine.
    static InstallLocationVerdict decide(const Facts& facts);
    static bool isTranslocated(std::string_view path);
    static bool isInSyncedFolder(std::string_view path, std::string_view home, bool isUbiquitous);
    static bool isInApplications(std::string_view path);
    /// The downloaded copy a translocated bundle was started from, when `exists` finds it at
    /// "<home>/Downloads/<name>.app".
    static std::optional<std::string> translocatedCopyInDownloads(
        std::string_view runningPath, std::string_view home,
        const std::function<bool(const std::string&)>& exists);
};

struct MovedCopyQuarantine {
    /// The extended attribute the quarantine mark lives in.
    static constexpr std::string_view attribute = "com.apple.quarantine";

    /// Removes the mark from the bundle and every item below it, never following a link; every
    /// failure is ignored. Only the program's own copy is cleared: a bundle (or a link in its
    /// place) whose identifier is not the program's is left as it is, and false is returned.
    static bool clear(const std::filesystem::path& bundle);
};

}  // namespace quellmark
