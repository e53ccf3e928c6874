#pragma once
// The Finder tags a person put on an item. On a Mac they live in the extended attribute
// "com.apple.metadata:_kMDItemUserTags", a property list of texts "Name" or "Name\n<colour>";
// here that attribute is read through the platform layer. Carrying tags from an old copy of a
// bundle to a new one treats the attribute as opaque bytes, so the new copy ends up with exactly
// the old copy's tags (its own are taken off when the old copy had none).
//
// Nothing here throws or stops a swap: a put that fails gives `failed` with a reason.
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

class FinderTags {
  public:
    FinderTags() = delete;

    using Carry = MetadataCarry;

    static constexpr std::string_view kAttribute = "com.apple.metadata:_kMDItemUserTags";

    /// The raw tags attribute; absent when the item has none (an empty attribute is present).
    struct Saved {
        std::optional<std::string> attribute;
        friend bool operator==(const Saved&, const Saved&) = default;
    };

    /// The tag names in stored order; empty when there are none or they cannot be read.
    static std::vector<std::string> names(const std::filesystem::path& item);

    /// The item's tags attribute, not followed through a link; absent when it is missing,
    /// unreadable or changed length while being read.
    static Saved read(const std::filesystem::path& item);
    /// Makes `app`'s tags attribute equal to `saved`: `nothing` when it already is, `carried`
    /// after writing or removing it.
    static Carry put(const Saved& saved, const std::filesystem::path& app);
    /// Reads `old` and puts its tags on `copy`; the outcome is logged under `name`.
    static Carry carry(const std::filesystem::path& old, const std::filesystem::path& copy,
                       std::string_view name);

    /// The tags of several apps before another program replaces them, put back afterwards.
    class Kept {
      public:
        /// One pair for every app, in the order given, also for apps without tags.
        explicit Kept(const std::vector<std::filesystem::path>& apps);
        const std::vector<std::pair<std::filesystem::path, Saved>>& tags() const { return tags_; }
        /// Puts each kept value back, logged under the app's folder name; one outcome per app.
        std::vector<Carry> putBack() const;

      private:
        std::vector<std::pair<std::filesystem::path, Saved>> tags_;
    };
};

}  // namespace quellmark
