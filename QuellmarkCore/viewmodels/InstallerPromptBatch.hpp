#pragma once
// The updates held back while the offer to add the privileged installer is showing: the direct
// updates that wait for the person's answer, and the Homebrew rows held with them. Each press
// moves updates between these lanes and the ones it runs now (`pressing`): an application pressed
// through another lane (Homebrew, the App Store) leaves the lane it waited in, and one pressed
// again replaces its earlier entry instead of waiting twice.
//
// A direct update is known by its application's id (the pin key); a Homebrew row by its update's
// application id.
//
// Thread contract: plain values and a pure function; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"

namespace quellmark {

struct InstallerPromptBatch {
    /// An application whose update Homebrew runs: the package (cask) id and the update.
    struct HomebrewRow {
        std::string packageID;
        AvailableUpdate update;
        friend bool operator==(const HomebrewRow&, const HomebrewRow&) = default;
    };

    struct Lanes {
        /// The batch waiting for the answer; absent when no offer is pending.
        std::optional<std::vector<AvailableUpdate>> direct;
        /// Homebrew rows held back with it.
        std::vector<HomebrewRow> homebrew;
        friend bool operator==(const Lanes&, const Lanes&) = default;
    };

    InstallerPromptBatch() = delete;

    /// The lanes after one press of `direct` updates, Homebrew rows and App Store applications
    /// (`store`: application ids). `waits`: the offer is (still) made, so the pressed direct
    /// updates and Homebrew rows join the lanes; otherwise they leave them, since they run now.
    static Lanes pressing(Lanes current, const std::vector<AvailableUpdate>& direct,
                          const std::vector<HomebrewRow>& homebrew,
                          const std::vector<std::string>& store, bool waits);
};

}  // namespace quellmark
