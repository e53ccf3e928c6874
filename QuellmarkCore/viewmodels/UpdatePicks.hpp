#pragma once
// The tick boxes of the Updates list: whether a row may be ticked and, if not, why (each reason
// has the help text of the row's box), the state of a section's box, and the set operations on
// the ticked rows (the picks: application ids) that the controller applies. Nothing here keeps
// the picks.
//
// Thread contract: static pure functions; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class UpdatePicks {
  public:
    using Picks = std::set<std::string, std::less<>>;

    /// Why a row cannot be ticked.
    enum class Refusal : std::uint8_t {
        updated,             // already installed
        working,             // being downloaded or installed now
        otherQuellmarkCopy,  // a copy of this program that is not the running one
        provedUninstallable, // this release did not install on this Mac
        heldForReview,       // the versions do not compare
        majorVersion,        // majors are left out of Update All and Update Selected
        appStore,            // installs in the App Store
        noDirectDownload,    // nothing this program can download and install
    };

    /// Which copy of this program a row is, when it is one.
    enum class QuellmarkCopy : std::uint8_t { running, other };

    enum class SectionState : std::uint8_t { unavailable, none, some, all };

    /// The help text of a row's box that can be ticked.
    static constexpr std::string_view tickableHelp = "Tick to include this app in Update Selected";

    UpdatePicks() = delete;

    /// The help text of a refused row's box.
    static std::string_view helpText(Refusal refusal) noexcept;
    /// `helpText`, or `tickableHelp` when the row may be ticked.
    static std::string_view helpText(std::optional<Refusal> refusal) noexcept;

    /// The first rule that applies: settled, busy, another copy of this program, proved not to
    /// install; a runnable update may then be ticked; otherwise held for review, a held-back
    /// major, the App Store, and no direct download.
    static std::optional<Refusal> refusal(bool runnable, bool settled, bool busy,
                                          std::optional<QuellmarkCopy> quellmark,
                                          bool provedUninstallable, bool heldForReview,
                                          bool majorHeldBack, bool isAppStore);

    /// The picks with `id` added (on) or removed (off).
    static Picks setting(std::string_view id, bool on, Picks picks);
    /// `tickable`: the ids of the section's rows that may be ticked, in list order (a repeated
    /// id counts each time).
    static SectionState sectionState(const Picks& picks, const std::vector<std::string>& tickable);
    /// A click on the section's box: none or some ticks every tickable row, all unticks them,
    /// unavailable changes nothing. Picks of other sections stay.
    static Picks togglingSection(Picks picks, const std::vector<std::string>& tickable);
    /// What Update Selected runs: the picks that may be ticked now (a pick that may not is kept
    /// in the picks, only left out of the batch).
    static Picks batch(const Picks& picks, const Picks& tickable);
    /// The picks less the updates under way.
    static Picks clearing(const Picks& picks, const Picks& working);
    /// The picks still offered.
    static Picks pruned(const Picks& picks, const Picks& offered);
};

}  // namespace quellmark
