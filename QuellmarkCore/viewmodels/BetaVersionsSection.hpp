#pragma once
// The "Beta versions" section of the update lists: which waiting updates go there when betas are
// listed apart (a prerelease, unless it is a security update), and which line its footer carries.
//
// Thread contract: static pure functions and plain values; any thread.

#include <optional>
#include <string_view>
#include <vector>

#include "QuellmarkCore/viewmodels/SecurityPresentation.hpp"

namespace quellmark {

class BetaVersionsSection {
  public:
    /// The section's identifier among the foldable sections of the update lists.
    static constexpr std::string_view foldKey = "beta";
    /// The section's title on the digest page.
    static constexpr std::string_view title = "Beta versions";

    struct Partition {
        std::vector<DigestItem> security;
        std::vector<DigestItem> attention;
        std::vector<DigestItem> plain;
        std::vector<DigestItem> beta;
        friend bool operator==(const Partition&, const Partition&) = default;
    };

    /// What the footer under the section says: one channel's explainer (`source`), nothing,
    /// "Quellmark handles these without asking." or why an update may ask for the password.
    struct Footer {
        enum class Kind { source, none, handledWithoutAsking, passwordReason };
        Kind kind = Kind::none;
        std::optional<UpdateChannel> channel;  // set for `source` only

        static Footer source(UpdateChannel channel) { return {Kind::source, channel}; }
        static Footer none() { return {Kind::none, std::nullopt}; }
        static Footer handledWithoutAsking() { return {Kind::handledWithoutAsking, std::nullopt}; }
        static Footer passwordReason() { return {Kind::passwordReason, std::nullopt}; }

        friend bool operator==(const Footer&, const Footer&) = default;
    };

    static constexpr std::string_view handledWithoutAskingText =
        "Quellmark handles these without asking.";

    BetaVersionsSection() = delete;

    /// The release is marked a prerelease (stable, unstated and unmarked releases are not).
    static bool holds(const AvailableUpdate& update);
    /// Listed apart, the prereleases leave the attention and plain lists for `beta` (attention
    /// ones first), each list keeping its order; security items stay where they are. Not listed
    /// apart, the lists come back unchanged with no betas.
    static Partition partition(const SecurityPresentation::Partition& after, bool separately);
    /// `passwordCount`: how many waiting updates may ask for the administrator password.
    static Footer footer(const std::vector<DigestItem>& betas, bool groupedBySource,
                         bool installsWithoutAsking, std::size_t passwordCount);
};

}  // namespace quellmark
