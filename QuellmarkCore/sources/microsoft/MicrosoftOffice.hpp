#pragma once
// The Microsoft Office applications, which Microsoft AutoUpdate alone keeps current.
// Thread contract: static pure functions over an immutable set; any thread.

#include <set>
#include <string>
#include <string_view>

namespace quellmark {

class MicrosoftOffice {
  public:
    MicrosoftOffice() = delete;

    static const std::set<std::string, std::less<>>& bundleIDs();
    /// The lower-cased identifier is one of `bundleIDs`.
    static bool isOfficeApp(std::string_view bundleID);
};

}  // namespace quellmark
