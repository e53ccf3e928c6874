#pragma once
// Takes Finder information and resource forks off everything in an application bundle: file
// system noise that a strict code-signature check refuses. Exactly these two attributes go, and
// nothing else, because a file that is not a Mach-O executable keeps its own signature in
// extended attributes. A person's custom icon (the flag on the bundle folder, the root "Icon\r"
// file) can be spared.
//
// `SelfUpdateRepair` binds the strip to the program's own bundle, for its self-update: before
// every check that may install.
//
// Thread contract: `strip` walks the bundle on the calling thread and blocks it; no state. Call
// it from a worker or background thread.

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quellmark {

class SyncMetadataRepair {
  public:
    SyncMetadataRepair() = delete;

    static constexpr std::array<std::string_view, 2> attributes = {"com.apple.FinderInfo",
                                                                   "com.apple.ResourceFork"};

    /// Removes `attributes` from every entry below the bundle (hidden ones and package contents
    /// included; links themselves, never their targets; unreadable folders passed over), then
    /// from the bundle folder. With `keepingCustomIcon` and a custom icon on the bundle, the root
    /// icon file and the bundle folder keep theirs. Never fails: errors are swallowed.
    static void strip(const std::filesystem::path& bundle, bool keepingCustomIcon);
};

class SelfUpdateRepair {
  public:
    /// The kinds of check, numbered as the self-update framework numbers them (0, 1, 2).
    enum class Check { userInitiated, scheduled, information };

    using Strip = std::function<void(const std::filesystem::path&)>;

    /// `strip` defaults to `SyncMetadataRepair::strip` keeping the custom icon.
    explicit SelfUpdateRepair(std::filesystem::path bundle, Strip strip = {});

    /// Strips the bundle before a check that may install; an information check strips nothing.
    void willPerformCheck(Check kind) const;

    const std::filesystem::path& bundle() const noexcept { return bundle_; }

  private:
    std::filesystem::path bundle_;
    Strip strip_;
};

}  // namespace quellmark
