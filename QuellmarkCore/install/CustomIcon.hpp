#pragma once
// The custom icon a person gave an application in the Finder, carried from an old copy of the
// bundle to the new one. A folder's custom icon is the resource fork of an empty file "Icon\r"
// in the folder plus the custom-icon Finder flag in the folder's own Finder information; on this
// platform both live in extended attributes under the "user." prefix.
//
// Nothing here throws or stops a swap: a put that fails gives `failed` with a reason and removes
// any icon file it created.
//
// Thread contract: static functions over the file system, no state; any thread.

#include "QuellmarkCore/install/MetadataCarry.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark {

class CustomIcon {
  public:
    CustomIcon() = delete;

    using Carry = MetadataCarry;

    /// "Icon" followed by a carriage return.
    static constexpr std::string_view fileName = "Icon\r";
    static constexpr std::string_view kFinderInfo = "com.apple.FinderInfo";
    static constexpr std::string_view kResourceFork = "com.apple.ResourceFork";
    static constexpr std::size_t kFinderInfoSize = 32;
    /// Byte 8 of the Finder information holds the high byte of the big-endian Finder flags.
    static constexpr std::size_t kFlagsByte = 8;
    static constexpr unsigned char kHasCustomIcon = 0x04;  // the flag 0x0400
    static constexpr unsigned char kInvisible = 0x40;      // the flag 0x4000

    /// The icon file's two attributes.
    struct Saved {
        std::string resourceFork;  // never empty
        std::string finderInfo;    // 32 bytes
        friend bool operator==(const Saved&, const Saved&) = default;
    };

    /// The icon of the bundle folder (not followed through a link): the flag set in its 32 bytes
    /// of Finder information, an empty regular icon file with a non-empty resource fork. An icon
    /// file without Finder information of its own is saved as an invisible one.
    static std::optional<Saved> read(const std::filesystem::path& bundle);
    static bool isSet(const std::filesystem::path& bundle);

    /// Puts `saved` on `app`: `nothing` when the app has a custom icon of its own already.
    static Carry put(const Saved& saved, const std::filesystem::path& app);
    /// Reads `old` and puts its icon on `copy`; the outcome is logged under `name`.
    static Carry carry(const std::filesystem::path& old, const std::filesystem::path& copy,
                       std::string_view name);

    /// The icons of several apps before another program replaces them, put back afterwards.
    class Kept {
      public:
        /// Keeps a pair only for the apps that have a custom icon, in the order given.
        explicit Kept(const std::vector<std::filesystem::path>& apps);
        const std::vector<std::pair<std::filesystem::path, Saved>>& icons() const {
            return icons_;
        }
        /// Puts each kept icon back, logged under the app's folder name; one outcome per pair.
        std::vector<Carry> putBack() const;

      private:
        std::vector<std::pair<std::filesystem::path, Saved>> icons_;
    };
};

}  // namespace quellmark
