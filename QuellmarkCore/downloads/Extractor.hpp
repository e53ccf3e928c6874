#pragma once
// Opens a downloaded zip archive, tarball or disk image into a work folder and finds the
// application (or installer package) inside it.
//
// Layout of a work folder: the extracted tree itself (for a disk image, the copy of the payload),
// `mount`, where a disk image is attached while its payload is copied out, and `nested`, the work
// folder of the one archive that may sit inside the download (one level only, with its own
// `mount`). The folder is emptied at the start of every open (after detaching what is still
// attached at its two `mount` folders) and removed after any failure; after a success it belongs
// to the caller. An attached image never outlives an open: it is detached after the copy and on
// every failure.
//
// The payload is installed elsewhere, so a payload folder with a link whose chain leads outside it
// is refused, even when the link stays inside the work folder.
//
// Folders are listed in name order: the file system's own order differs between systems, and the
// search's ties (first candidate, first folder) must not.
//
// Reading a candidate bundle is the scanner's work, which lives above this area: callers hand it
// in as `BundleFacts` reading (the scanner's `readBundle` with this Mac's processor type).
//
// Thread contract: static functions without state; blocking, never on the main thread. Only the
// cancellation test is shared with other threads.

#include "QuellmarkCore/downloads/ArchiveUnpacker.hpp"
#include "QuellmarkCore/downloads/DiskImageTool.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"

#include <cstdint>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class DiskSpace;
struct InstalledApp;

struct Extractor {
    Extractor() = delete;

    /// What the search uses of a read application bundle.
    struct BundleFacts {
        std::string id;
        std::string shortVersion;
        std::string buildVersion;
    };
    /// Nothing when the folder does not read as an application.
    using BundleReading = std::function<std::optional<BundleFacts>(const std::filesystem::path&)>;

    struct Options {
        BundleReading readBundle;
        /// The free space checked before unpacking; the system's when null.
        std::shared_ptr<const DiskSpace> diskSpace;
        UnpackLimits limits{};
        /// The disk image tool; null: the standard one, with the free space and limits above.
        DiskImageToolRun diskImageTool{};
        /// The pauses between attach and detach attempts; null: the thread sleeps.
        DiskImageSleep sleep{};
    };

    /// Unpacks `download` into `workDirectory` and returns the payload. Throws `ExtractError`,
    /// `CancelledError`, `PosixError` when the disk image tool cannot be started, or the file
    /// system's error when the work folder cannot be created. An installer package is refused as
    /// `unsupportedFormat`.
    static ExtractedPayload extractApp(const std::filesystem::path& download,
                                       const std::filesystem::path& workDirectory,
                                       const std::optional<std::string>& preferring,
                                       const InstalledApp* installed, const Options& options,
                                       const ExtractCancellationTest& isCancelled = {});

    /// The payload at most two levels below `root`; throws `noAppFound` or `ambiguousBuild` only.
    static std::filesystem::path findPayload(const std::filesystem::path& root,
                                             const std::optional<std::string>& preferring,
                                             const InstalledApp* installed,
                                             const BundleReading& readBundle);
    /// The payload's path below `root`, or its file name when it is not below it.
    static std::string relativePath(const std::filesystem::path& payload, const std::filesystem::path& root);
    /// Refuses (as `noAppFound`) a relative path of more than two components, or with an empty or
    /// ".." component.
    static ExtractedPayload validatedPayload(const std::filesystem::path& payload, const std::string& relativePath);

    /// Appended to a failed attach's text when the image reads as sound and the system still
    /// refused to mount it.
    static constexpr std::string_view refusedMountNote = "so the image is sound and this Mac refused to mount it";
    /// The attach failed on a licence agreement the automatic answer did not satisfy.
    static bool requiresLicenseAgreement(std::string_view failureText);
    /// The disk image service was busy: worth another attempt. Never true for a licence failure.
    static bool isTransientAttachFailure(std::string_view failureText);
    /// The text carries the refused-mount note: a sound image the system would not mount.
    static bool isRefusedMount(std::string_view failureText);

    /// Pauses between attach attempts, in seconds; six attempts at most.
    static constexpr double attachPauses[] = {0.5, 1, 2, 4, 8};

    /// Attaches `image` read-only at `mountPoint` through `tool`, trying again while the service is
    /// busy (sleeping the pauses through `sleep`, detaching the mount point before each retry).
    /// Throws the tool's `toolFailed` (for a refused mount with the file-systems note appended),
    /// `CancelledError`, or whatever else the tool threw.
    static void attach(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
                       const ExtractCancellationTest& isCancelled, const DiskImageToolRun& tool,
                       const DiskImageSleep& sleep);
    /// The file-system names in the image-information listing, each once, in partition order.
    static std::vector<std::string> fileSystems(std::string_view imageInfo);
    /// What the image-information command says of `image`'s file systems. Throws only
    /// `CancelledError`.
    static std::string fileSystemsNote(const std::filesystem::path& image, const DiskImageToolRun& tool,
                                       const ExtractCancellationTest& isCancelled);
    /// The first line of a failed tool's text: "hdiutil attach exited with status 1".
    static std::string failureHeader(std::string_view tool, const std::vector<std::string>& arguments,
                                     std::int32_t status, bool stoppedBySignal);
};

}  // namespace quellmark
