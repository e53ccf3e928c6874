#pragma once
// What an informational appcast item announces: a new major version to read about, read into
// the source report's `AnnouncedUpgrade` record (which lives in models, where reports embed it).
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"

#include <optional>
#include <string>

namespace quellmark {

struct AppcastAnnouncement {
    /// The announcement an informational item makes for this installed version: a display
    /// version whose major is above the installed one (a prerelease only when betas are wanted).
    static std::optional<AnnouncedUpgrade> reading(const AppcastItem& item,
                                                   const std::optional<std::string>& installed,
                                                   bool wantsBetas);
};

}  // namespace quellmark
