#pragma once
// The disk image tool of this system: the verbs the extractor and the mount housekeeping ask of a
// disk image service ("attach", "detach", "info", "imageinfo"), carried out with 7-Zip.
//
// Attaching unpacks the image with `7z x` into a mount folder made private (0700) for it; there is
// no kernel mount. What 7-Zip lists is screened first, like an archive's entries (no absolute or
// ".." names, no links leading out, no devices, FIFOs or sockets, caps on entries and bytes, the
// volume's free space), and the unpacked tree is checked again (links, devices, set-id bits,
// bytes) before the attach counts. An image that 7-Zip opens only as a partition map holds no
// file system it reads: that attach fails with "no mountable file systems".
//
// The registry file stands for the system's mount table: one record per attached image (image
// path, device name "/dev/diskN", mount folder, the user who attached it, and the folder's device
// and inode, so that a detach removes only the folder the attach made). Writers take an exclusive
// lock on "<registry>.lock" without waiting; a held lock is a busy service ("Resource temporarily
// unavailable"), which callers retry. Readers read the file as it stands (it is replaced
// atomically). "info -plist" prints the registry as a property list; "detach" removes the folder
// and the record.
//
// A licence agreement inside an image cannot be seen through 7-Zip, so no attach ever fails on
// one here.
//
// Failures are `ExtractError::toolFailed` with the failure header of the verb
// ("hdiutil attach exited with status 1"), a line feed and what went wrong (7-Zip's output
// included); cancellation is `CancelledError`; a 7-Zip that cannot be started is `PosixError`.
//
// Thread contract: immutable after construction; any worker thread (never the main thread), runs
// may overlap, in this process and others. Every 7-Zip run is bounded in time and output.

#include "QuellmarkCore/downloads/ArchiveUnpacker.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"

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

/// Runs a disk image command: the tool's path, its arguments, optional input and the cancellation
/// test; returns the output or throws as `DiskImageTool::run` does.
using DiskImageToolRun =
    std::function<std::string(const std::string& tool, const std::vector<std::string>& arguments,
                              const std::optional<std::string>& input, const ExtractCancellationTest& isCancelled)>;
/// Waits the given seconds (tests record instead).
using DiskImageSleep = std::function<void(double seconds)>;

/// The current thread sleeps.
void diskImageSleep(double seconds);

/// The property list a "-plist" command printed, read from its first "<?xml" (else "<plist"), so
/// warnings printed before it do not count; nothing when there is none or it does not parse.
std::optional<plist::Value> diskImagePropertyList(std::string_view output);

class DiskImageTool {
  public:
    /// The path callers name the tool by; its file name heads every failure text.
    static constexpr std::string_view path = "/usr/bin/hdiutil";

    struct Settings {
        std::filesystem::path sevenZip = "/usr/bin/7z";
        /// The file standing for the mount table.
        std::filesystem::path registry{};
        UnpackLimits limits{};
        /// The free space checked before unpacking; the system's when null.
        std::shared_ptr<const DiskSpace> diskSpace{};
        /// Longest 7-Zip run; a large image on a slow disk stays far inside it.
        double timeoutSeconds = 3600;
        /// The address space 7-Zip may take (its decoders allocate what the image names); none:
        /// unbounded. Real images decode in tens of megabytes.
        std::optional<std::uint64_t> memoryLimitBytes = std::uint64_t{1} << 30;
        /// The tool that starts 7-Zip under that bound; empty: 7-Zip is started directly.
        std::filesystem::path limiter = "/usr/bin/prlimit";
    };

    explicit DiskImageTool(Settings settings);

    /// 7-Zip at /usr/bin/7z, the registry "DiskImages.json" in the support folder.
    static DiskImageTool standard();
    /// The standard tool's `run`.
    static DiskImageToolRun standardRun();

    /// Carries out one command: "attach IMAGE [-nobrowse] [-readonly] [-noverify] -mountpoint DIR",
    /// "detach DEVICE-OR-DIR [-force]", "info -plist", "imageinfo -plist IMAGE". Input is not read
    /// (nothing here prompts). Returns what the command prints.
    std::string run(const std::string& tool, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& input, const ExtractCancellationTest& isCancelled) const;
    /// `run` bound to this tool (a copy of it).
    DiskImageToolRun runner() const;

    const Settings& settings() const noexcept { return settings_; }

  private:
    Settings settings_;
};

}  // namespace quellmark
