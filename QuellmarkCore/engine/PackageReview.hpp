#pragma once
// Which downloads are installer packages, and the texts that tell the person about a package
// opened for their review before it installs.
// Thread contract: pure functions; any thread. Texts read the current language.

#include <optional>
#include <string>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct PackageReview {
    PackageReview() = delete;

    /// The address is present and its path extension is "pkg" in any letter case.
    static bool isPackage(const std::optional<Url>& address);

    /// The row line of an update whose package opens for review before it installs.
    static std::string rowLine();
    /// The status line of a package waiting in the review queue.
    static std::string queuedLine();
    /// The help of the update action of an app whose packages open for review.
    static std::string actionHelp();
};

}  // namespace quellmark
