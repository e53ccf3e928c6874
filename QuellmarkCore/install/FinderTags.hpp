#pragma once
// The Finder tags a person put on an item. On a Mac they live in the extended attribute
// "com.apple.metadata:_kMDItemUserTags", a property list of texts "Name" or "Name\n<colour>";
// here that attribute is read through the platform layer.
// Thread contract: pure functions over the file system; any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class FinderTags {
  public:
    FinderTags() = delete;

    static constexpr std::string_view kAttribute = "com.apple.metadata:_kMDItemUserTags";

    /// The tag names in stored order; empty when there are none or they cannot be read.
    static std::vector<std::string> names(const std::filesystem::path& item);
};

}  // namespace quellmark
