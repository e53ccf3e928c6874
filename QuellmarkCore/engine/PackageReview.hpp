#pragma once
// The texts that tell the person about a package opened for their review before it installs.
// Thread contract: pure functions; any thread. Texts read the current language.

#include <string>

namespace quellmark {

struct PackageReview {
    PackageReview() = delete;

    /// The status line of a package waiting in the review queue.
    static std::string queuedLine();
    /// The help of the update action of an app whose packages open for review.
    static std::string actionHelp();
};

}  // namespace quellmark
