#include "QuellmarkCore/viewmodels/DigestListPlan.hpp"

#include <map>

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/viewmodels/UpdateListLayout.hpp"

namespace quellmark {
namespace {

using Extra = DigestListPlan::Extra;

BetaVersionsSection::Partition partitionOf(const DigestPass& pass) {
    return {pass.security, pass.attention, pass.plain, pass.beta};
}

std::vector<UpdateListLayout::Section> layoutOf(const DigestPass& pass, bool groupedBySource,
                                                bool installsWithoutAsking) {
    return UpdateListLayout::sections(partitionOf(pass), pass.notCounted, groupedBySource,
                                      installsWithoutAsking);
}

}  // namespace

DigestFolds::Keys DigestFolds::parse(std::string_view raw) {
    Keys keys;
    while (true) {
        const auto comma = raw.find(',');
        const auto piece = raw.substr(0, comma);
        if (!piece.empty()) {
            keys.emplace(piece);
        }
        if (comma == std::string_view::npos) {
            return keys;
        }
        raw.remove_prefix(comma + 1);
    }
}

std::string DigestFolds::write(const Keys& keys) {
    std::string text;
    for (const auto& key : keys) {
        if (!text.empty()) {
            text += ',';
        }
        text += key;
    }
    return text;
}

std::string DigestFolds::setting(std::string_view raw, std::string_view key, bool folded) {
    Keys keys = parse(raw);
    if (folded) {
        keys.emplace(key);
    } else if (const auto found = keys.find(key); found != keys.end()) {
        keys.erase(found);
    }
    return write(keys);
}

std::optional<std::string> DigestFolds::revealing(std::string_view raw, const DigestPass& pass,
                                                  const std::string& id, bool groupedBySource,
                                                  bool installsWithoutAsking) {
    const auto key =
        UpdateListLayout::section(id, layoutOf(pass, groupedBySource, installsWithoutAsking));
    if (!key || !parse(raw).contains(*key)) {
        return std::nullopt;
    }
    return setting(raw, *key, false);
}

std::string DigestListPlan::Section::heading() const {
    return title + " \u00B7 " + std::to_string(count);
}

DigestListPlan DigestListPlan::make(const DigestPass& pass, const DigestPageFacts& facts,
                                    const Order& order,
                                    const std::optional<std::string>& betaFooter) {
    const auto& prefs = facts.prefs;
    const bool grouped = facts.settings.groupBySource;
    const bool withoutAsking = facts.passwordPromise.promisesNoPassword();
    const auto folded = DigestFolds::parse(facts.settings.collapsedRaw);

    DigestListPlan plan;
    if (prefs.coverageSharingNoticeOwed && prefs.coverageSharingEnabled) {
        plan.leading.push_back(Extra::sharingNotice);
    }
    if (prefs.showRunNotices && facts.hasLastSummary) {
        plan.leading.push_back(Extra::summaryCallout);
    }

    std::map<std::string, UpdateChannel, std::less<>> sourceChannels;
    if (grouped) {
        std::vector<DigestItem> joined = pass.attention;
        joined.insert(joined.end(), pass.plain.begin(), pass.plain.end());
        for (const auto& group : DigestModel::sourceSections(joined)) {
            sourceChannels.emplace(UpdateListLayout::sourceKey(group.channel), group.channel);
        }
    }

    for (auto& laid : layoutOf(pass, grouped, withoutAsking)) {
        Section section;
        section.key = laid.key;
        std::optional<std::int64_t> number;
        if (const auto channel = sourceChannels.find(laid.key); channel != sourceChannels.end()) {
            section.channel = channel->second;
            section.title = displayName(channel->second);
            section.footer = explainer(channel->second);
        } else if (laid.key == UpdateListLayout::securityKey) {
            section.title = tr("Security updates");
        } else if (laid.key == UpdateListLayout::attentionKey) {
            section.title = tr("Needs your attention");
        } else if (laid.key == UpdateListLayout::plainKey) {
            section.title = tr("Straightforward");
            if (Digest::handledWithoutAsking(laid.rows)) {
                section.footer = tr(handledWithoutAskingFooter);
            }
        } else if (laid.key == UpdateListLayout::allKey) {
            section.title = tr("Updates");
            if (pass.digest.passwordCount >= 1) {
                section.footer = facts.passwordPromise.reason();
            }
        } else if (laid.key == UpdateListLayout::betaKey) {
            section.title = tr(BetaVersionsSection::title);
            section.footer = betaFooter;
        } else if (laid.key == UpdateListLayout::notCountedKey) {
            section.title = tr("Not counted as updates");
            section.footer = pass.notCountedFooter;
            number = static_cast<std::int64_t>(laid.rows.size());
        }
        if (!number) {
            std::vector<AvailableUpdate> updates;
            updates.reserve(laid.rows.size());
            for (const auto& item : laid.rows) {
                updates.push_back(item.update);
            }
            number = static_cast<std::int64_t>(pass.digest.waitingCount(updates));
        }
        section.count = *number;
        for (const auto& item : laid.rows) {
            if (!pass.pickRefusals.contains(item.update.app.id)) {
                section.tickable.push_back(item.update.app.id);
            }
        }
        const UpdatePicks::Picks picks(pass.picks.begin(), pass.picks.end());
        section.pickState = UpdatePicks::sectionState(picks, section.tickable);
        section.open = !folded.contains(section.key);
        if (!section.open) {
            section.footer.reset();
        } else {
            section.rows = order ? order(laid.rows) : std::move(laid.rows);
            if (prefs.shadeAlternateRows) {
                for (std::size_t i = 1; i < section.rows.size(); i += 2) {
                    section.shaded.insert(section.rows[i].update.app.id);
                }
            }
        }
        plan.sections.push_back(std::move(section));
    }

    plan.pinned = facts.pinnedShown > 0;
    plan.pinnedOpen = !folded.contains(pinnedKey);
    if (prefs.showRunNotices && facts.updatedElsewhere > 0) {
        plan.trailing.push_back(Extra::updatedElsewhere);
    }
    if (pass.digest.uncoveredCount >= 1 && prefs.showUncoveredNotice) {
        plan.trailing.push_back(Extra::unmanaged);
    }
    if (facts.systemUpdateHeadline) {
        plan.trailing.push_back(Extra::systemUpdates);
    }
    if (pass.homebrewCardCount >= 1) {
        plan.trailing.push_back(Extra::homebrew);
    }
    if (DigestPage::showingTemporaryFilesNotice(facts)) {
        plan.trailing.push_back(Extra::temporaryFiles);
    }
    return plan;
}

}  // namespace quellmark
