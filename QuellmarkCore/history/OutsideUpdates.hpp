#pragma once
// What the history reads of an application bundle on disk to tell when it last changed.
//
// Thread contract: reads the file system on the caller's thread; any thread.

#include <optional>

#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class OutsideUpdates {
  public:
    OutsideUpdates() = delete;

    /// The content modification date of the bundle at a file URL; none when the URL is not a
    /// file URL or the date cannot be read.
    static std::optional<Date> bundleModified(const Url& bundle);
};

}  // namespace quellmark
