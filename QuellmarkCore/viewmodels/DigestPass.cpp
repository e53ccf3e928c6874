#include "QuellmarkCore/viewmodels/DigestPass.hpp"

#include <fmt/format.h>

#include "QuellmarkCore/look/Format.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/viewmodels/BetaVersionsSection.hpp"
#include "QuellmarkCore/viewmodels/SearchText.hpp"
#include "QuellmarkCore/viewmodels/UpdateListLayout.hpp"

namespace quellmark {
namespace {

std::vector<const DigestItem*> offeredItems(const Digest& digest) {
    std::vector<const DigestItem*> items;
    items.reserve(digest.needsAttention.size() + digest.straightforward.size());
    for (const auto& item : digest.needsAttention) {
        items.push_back(&item);
    }
    for (const auto& item : digest.straightforward) {
        items.push_back(&item);
    }
    return items;
}

bool searching(std::string_view search) {
    return !SearchText::trimmed(search, SearchText::Trim::whiteSpaceAndLineBreaks).empty();
}

}  // namespace

DigestPass DigestPass::compute(const DigestPageFacts& facts) {
    DigestPass pass;
    pass.digest = facts.digest;
    const Digest& digest = pass.digest;
    const std::string& search = facts.search;
    const auto filter = [&search](const DigestItem& item) {
        return UpdateListLayout::matches(item, search);
    };
    const bool hiding = facts.settings.hideSelfUpdating;
    const ListedRows rows = digest.listedRows(filter, hiding);
    if (hiding) {
        // Counted under the same search, so a search whose matches are all hidden says so.
        const auto all =
            static_cast<std::int64_t>(digest.listedRows(filter, false).inOrder().size());
        pass.hiddenRows = all - static_cast<std::int64_t>(rows.inOrder().size());
    }

    for (const auto& update : facts.runnableUpdates) {
        pass.runnableIDs.insert(update.app.id);
    }
    const auto offered = offeredItems(digest);
    for (const DigestItem* item : offered) {
        const std::string& id = item->update.app.id;
        pass.offeredIDs.insert(id);
        if (!facts.pickRefusal) {
            continue;
        }
        if (const auto refusal =
                facts.pickRefusal(item->update, pass.runnableIDs, digest.settled)) {
            pass.pickRefusals.insert_or_assign(id, *refusal);
        }
    }

    const auto secure =
        SecurityPresentation::partition(rows.attention, rows.plain, facts.isSecurityUpdate);
    auto parts = BetaVersionsSection::partition(secure, facts.prefs.listBetasSeparately);
    pass.security = std::move(parts.security);
    pass.attention = std::move(parts.attention);
    pass.plain = std::move(parts.plain);
    pass.beta = std::move(parts.beta);
    pass.notCounted = rows.notCounted;
    pass.notCountedFooter = rows.notCountedFooter();

    const auto vendor = facts.handsOffToVendor;
    pass.decisions = digest.decisions(
        [&vendor](const AvailableUpdate& update) { return vendor && vendor(update); });
    pass.selection = facts.selection;
    pass.picks = facts.picks;
    pass.homebrewCardCount = facts.homebrewCardCount;
    pass.updateAll = facts.updateAll;
    return pass;
}

std::vector<std::string> DigestPass::visibleIDs() const {
    std::vector<std::string> ids;
    for (const auto* list : {&security, &attention, &plain, &beta, &notCounted}) {
        for (const auto& item : *list) {
            ids.push_back(item.update.app.id);
        }
    }
    return ids;
}

DigestPass::IDs DigestPass::tickableIDs() const {
    IDs tickable;
    for (const auto& id : offeredIDs) {
        if (!pickRefusals.contains(id)) {
            tickable.insert(id);
        }
    }
    return tickable;
}

DigestPane::Empty DigestPage::emptyState(const DigestPass& pass, const DigestPageFacts& facts) {
    const auto visible = static_cast<std::int64_t>(pass.visibleIDs().size() + facts.pinnedShown);
    return DigestPane::empty(visible, pass.hiddenRows, searching(facts.search), facts.hasResult,
                             facts.scanning, facts.lastScanFailed);
}

std::optional<DigestPage::EmptyText> DigestPage::emptyText(DigestPane::Empty empty,
                                                          const DigestPageFacts& facts) {
    switch (empty) {
        case DigestPane::Empty::none:
            return std::nullopt;
        case DigestPane::Empty::noMatches:
            return EmptyText{
                tr("No updates match"),
                fmt::format(fmt::runtime(tr("No update matches \u201C{}\u201D.")),
                            SearchText::trimmed(facts.search,
                                                SearchText::Trim::whiteSpaceAndLineBreaks)),
                "magnifyingglass", false};
        case DigestPane::Empty::allHidden:
            return EmptyText{tr("Hidden updates"),
                             tr("Every update that would be listed here is for an app that "
                                "updates itself, and Hide Apps That Update Themselves is on."),
                             "eye.slash", false};
        case DigestPane::Empty::caughtUp:
            if (facts.scanning || facts.statusCount == 0) {
                return EmptyText{
                    tr("Checking your apps"),
                    tr("Quellmark is finding your apps and asking their update sources."),
                    "checkmark.seal.fill", true};
            }
            return EmptyText{
                tr("You are all caught up"),
                fmt::format(fmt::runtime(tr("No supported updates are waiting \u00B7 {} scanned")),
                            Copy::apps(static_cast<std::int64_t>(facts.statusCount))),
                "checkmark.seal.fill", true};
    }
    return std::nullopt;
}

bool DigestPage::showingRunNotices(const DigestPageFacts& facts) {
    return facts.prefs.showRunNotices && (facts.hasLastSummary || facts.updatedElsewhere > 0);
}

bool DigestPage::showingTemporaryFilesNotice(const DigestPageFacts& facts) {
    return facts.temporaryFilesReclaimable &&
           *facts.temporaryFilesReclaimable >= temporaryFilesNoticeBytes &&
           !facts.temporaryFilesNoticeDismissed;
}

bool DigestPage::listCarriesNotices(const DigestPass& pass, const DigestPageFacts& facts) {
    const auto& prefs = facts.prefs;
    return showingRunNotices(facts) ||
           (prefs.coverageSharingNoticeOwed && prefs.coverageSharingEnabled) ||
           (pass.digest.uncoveredCount >= 1 && prefs.showUncoveredNotice) ||
           pass.homebrewCardCount >= 1 || facts.systemUpdateHeadline.has_value() ||
           showingTemporaryFilesNotice(facts);
}

std::string DigestPage::selectionSummary(const DigestPass& pass, const DigestPageFacts& facts) {
    std::size_t chosen = 0;
    for (const auto& id : pass.visibleIDs()) {
        chosen += pass.selection.contains(id) ? 1 : 0;
    }
    std::string text =
        fmt::format(fmt::runtime(tr("{} of {} chosen")), chosen, pass.digest.totalCount());
    if (facts.selectedBytes > 0) {
        text += DigestPane::lineSeparator;
        text += Format::bytes(facts.selectedBytes);
    }
    return text;
}

std::vector<DigestItem> DigestPage::waitingItems(const DigestPass& pass,
                                                 const DigestPageFacts& facts) {
    using Kind = AppUpdateState::Kind;
    std::vector<DigestItem> waiting;
    if (!facts.stateFor) {
        return waiting;
    }
    for (const DigestItem* item : offeredItems(pass.digest)) {
        const auto state = facts.stateFor(item->update.app.id);
        if (!state) {
            continue;
        }
        switch (state->kind) {
            case Kind::waitingOnDecision:
            case Kind::waitingOnIdentifierDecision:
            case Kind::queuedForReview:
            case Kind::waitingOnInstaller:
            case Kind::waitingOnHandoffApproval:
                waiting.push_back(*item);
                break;
            case Kind::failed:
                if (state->canOpenInstaller) {
                    waiting.push_back(*item);
                }
                break;
            default:
                break;
        }
    }
    return waiting;
}

bool DigestPage::footerHasContent(const DigestPageFacts& facts) {
    return facts.hasUnattendedRefusal;
}

}  // namespace quellmark
