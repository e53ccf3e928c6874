#pragma once
// Which attached disk images are the program's, and releasing them.
//
// An image belongs to the program when its file or its mount folder lies under the `Staging` or
// `Work` folder; the folder name directly under either is the image's key (one application being
// updated). An image at the program's own mount folder (`Work/<key>/mount`, `Work/<key>/nested/
// mount`) or not mounted at all is held `own`: detached, then detached with "-force". One of the
// program's images mounted elsewhere was lent (to a vendor's installer): it is detached politely
// after a settle time and never forced.
//
// Nothing is stored here: every call asks the disk image tool ("info -plist") afresh. Failures
// are never raised: a listing that fails is empty, a release that runs out of attempts leaves the
// image for the next sweep.
//
// Thread contract: static functions without state; all of them block (the release functions for
// minutes, through the injected sleep), so callers run them on their own worker threads.
// Concurrent releases of one image are harmless: each attempt first checks it is still attached.

#include "QuellmarkCore/downloads/DiskImageTool.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct DiskImageMounts {
    DiskImageMounts() = delete;

    /// One attached image as the tool lists it.
    struct Attached {
        std::string imagePath;
        /// The shortest device entry: the whole disk.
        std::string device;
        std::vector<std::string> mountPoints;
        std::optional<std::int64_t> ownerUID;

        friend bool operator==(const Attached&, const Attached&) = default;
    };

    /// How firmly an image may be detached.
    struct Grip {
        enum class Kind { lent, own };
        Kind kind = Kind::own;
        /// `lent` only: seconds to wait before the first attempt.
        double settle = 0;

        static Grip lent(double settle) { return Grip{Kind::lent, settle}; }
        static Grip own() { return Grip{Kind::own, 0}; }
        friend bool operator==(const Grip&, const Grip&) = default;
    };

    struct Attempt {
        double pause = 0;
        std::vector<std::string> arguments;
        friend bool operator==(const Attempt&, const Attempt&) = default;
    };

    struct Release {
        Attached image;
        Grip grip;
        friend bool operator==(const Release&, const Release&) = default;
    };

    /// The settle time of images released after their update landed.
    static constexpr double landingSettle = 30;

    /// The attached images ("info -plist" through `tool`, never cancelled); empty on any failure.
    static std::vector<Attached> attached(const DiskImageToolRun& tool);
    /// The images of an "info -plist" listing; text before "<?xml" (or "<plist") is skipped.
    static std::vector<Attached> parse(std::string_view listing);
    /// The detach attempts for `device`, each after its pause.
    static std::vector<Attempt> attempts(const std::string& device, const Grip& grip);
    /// Works through the attempts: stops as soon as the image is no longer attached or a detach
    /// command succeeds. Answers whether the image is gone.
    static bool detach(const std::string& device, const Grip& grip, const std::function<bool()>& isAttached,
                       const std::function<bool(const std::vector<std::string>&)>& hdiutil,
                       const DiskImageSleep& sleep);
    /// The lexical normal form of a path (a leading "/private" before var, tmp or etc dropped).
    static std::string canonical(std::string_view path);

    /// What a sweep that started at `since` releases: the images of user `uid` that belong to a
    /// key not kept, unless that key's `Work` folder was created at or after `since`.
    static std::vector<Release> leftovers(const std::vector<Attached>& attached, const std::filesystem::path& staging,
                                          const std::filesystem::path& work, const std::set<std::string>& keeping,
                                          std::int64_t uid, std::chrono::system_clock::time_point since);
    /// Every image of user `uid` that belongs to `key`.
    static std::vector<Release> landed(const std::string& key, const std::vector<Attached>& attached,
                                       const std::filesystem::path& staging, const std::filesystem::path& work,
                                       std::int64_t uid, double settle);
    /// Releases the current user's leftovers (own grips first, then lent ones).
    static void releaseLeftovers(const std::vector<Attached>& attached, const std::filesystem::path& staging,
                                 const std::filesystem::path& work, const std::set<std::string>& keeping,
                                 std::chrono::system_clock::time_point since, const DiskImageToolRun& tool,
                                 const DiskImageSleep& sleep);
    /// Releases the current user's images of `key`.
    static void releaseLanded(const std::string& key, const std::filesystem::path& staging,
                              const std::filesystem::path& work, double settle, const DiskImageToolRun& tool,
                              const DiskImageSleep& sleep);

    /// The device attached at exactly `mountPoint`, if any.
    static std::optional<std::string> mountedDevice(const std::filesystem::path& mountPoint,
                                                    const DiskImageToolRun& tool);
    /// Detaches, firmly, whatever is attached at `mountPoint`; nothing there, nothing done.
    static void detachOwnMount(const std::filesystem::path& mountPoint, const DiskImageToolRun& tool,
                               const DiskImageSleep& sleep);
};

}  // namespace quellmark
