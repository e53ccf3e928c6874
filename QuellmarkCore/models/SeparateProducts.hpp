#pragma once
// Vendors' distinct products that look like one another (Acrobat Reader and Acrobat Pro): a cask,
// an application or an installer of the other product must not be taken for this one.
//
// Thread contract: static pure functions over immutable tables built once; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class SeparateProducts {
  public:
    SeparateProducts() = delete;

    /// The first identifier of `bundleIDs` that names a separate product of `thisBundleID`, as
    /// written in the list; nullopt when none does or this application has no entry.
    static std::optional<std::string> another(const std::vector<std::string>& bundleIDs,
                                              std::string_view thisBundleID);
    /// This application has separate products listed (identifier compared in lower case).
    static bool hasOthers(std::string_view bundleID);
    /// The product name used in messages, or nullopt.
    static std::optional<std::string> name(std::string_view bundleID);
    /// The refusal detail for an installer of the `other` product offered for `appName`.
    static std::string packageRefusal(std::string_view appName, std::string_view other);
};

}  // namespace quellmark
