#pragma once
// The body of the Updates page's list, top to bottom: the cards and the run summary, the foldable
// sections of waiting updates (each with its header count, tick state, footer and rows in list
// order), the pinned updates and the notices, and the folded sections kept as one text in the
// user defaults. Which section holds an application, for bringing a failure into view, is
// `UpdateListLayout::section`; its keys are the ones the plan uses.
//
// Thread contract: pure functions; any thread. The ordering function runs on the caller's thread.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/viewmodels/DigestPass.hpp"

namespace quellmark {

/// The folded sections: keys joined by "," in one stored text.
class DigestFolds {
  public:
    using Keys = std::set<std::string, std::less<>>;
    DigestFolds() = delete;

    /// Split at every comma; empty pieces are dropped.
    static Keys parse(std::string_view raw);
    /// Sorted ascending, joined by ",".
    static std::string write(const Keys& keys);
    /// The stored text with only `key` folded or unfolded; every other key stays.
    static std::string setting(std::string_view raw, std::string_view key, bool folded);
    /// The text that unfolds the section holding `id`; none when no section holds it or that
    /// section is open already.
    static std::optional<std::string> revealing(std::string_view raw, const DigestPass& pass,
                                                const std::string& id, bool groupedBySource,
                                                bool installsWithoutAsking);
};

struct DigestListPlan {
    /// A row of the list that is not an update: a card, the run summary or a notice.
    enum class Extra {
        sharingNotice,
        summaryCallout,
        updatedElsewhere,
        unmanaged,
        systemUpdates,
        homebrew,
        temporaryFiles,
    };

    struct Section {
        std::string key;
        std::string title;
        std::int64_t count = 0;
        bool open = true;
        std::optional<UpdateChannel> channel;  // source sections only
        std::optional<std::string> footer;     // shown only while open
        std::vector<std::string> tickable;     // row ids without a tick refusal, in row order
        UpdatePicks::SectionState pickState = UpdatePicks::SectionState::unavailable;
        std::vector<DigestItem> rows;  // in list order; empty while folded
        std::set<std::string> shaded;  // alternate rows, when shading is on

        /// The title, " · " and the count.
        std::string heading() const;
    };

    using Order = std::function<std::vector<DigestItem>(const std::vector<DigestItem>&)>;

    std::vector<Extra> leading;  // above the sections
    std::vector<Section> sections;
    bool pinned = false;  // the pinned updates follow the sections
    bool pinnedOpen = true;
    std::vector<Extra> trailing;  // below the pinned updates

    /// `order` puts a section's rows in list order (empty: as given); `betaFooter` is the beta
    /// section's footer, absent when it has none.
    static DigestListPlan make(const DigestPass& pass, const DigestPageFacts& facts,
                               const Order& order, const std::optional<std::string>& betaFooter);

    static constexpr std::string_view pinnedKey = "pinned";
    static constexpr std::string_view handledWithoutAskingFooter =
        "Quellmark handles these without asking.";
};

}  // namespace quellmark
