#include "QuellmarkCore/viewmodels/CoveragePrompts.hpp"

#include <algorithm>

#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

namespace quellmark {
namespace {

constexpr std::string_view kBatchQueue =
    "A request goes to the developer's queue of apps to add a source for. It does not enable "
    "updates for these apps now. If a source is found, the app moves onto the list in a later "
    "release. This sends one request for each app you selected that Quellmark still does not "
    "cover, so a scan that finishes first can make it fewer.";
constexpr std::string_view kBatchCarries =
    "Each request carries only that app's name, bundle ID and version.";
constexpr std::string_view kBatchFollowUp =
    "After that, Quellmark checks back once a day and shows on each app's row what happened: "
    "waiting, being researched, or no official update source. That daily check sends only the "
    "bundle IDs. None of this carries your identity, your file paths, or the apps Quellmark "
    "already covers.";
constexpr std::string_view kSingleQueue =
    "A request goes to the developer's queue of apps to add a source for. It does not enable "
    "updates for this app now. If a source is found, the app moves onto the list in a later "
    "release.";
constexpr std::string_view kSingleCarries =
    "The request carries only this app's name, bundle ID and version.";
constexpr std::string_view kSingleFollowUp =
    "After that, Quellmark checks back once a day and shows on the app's row what happened: "
    "waiting, being researched, or no official update source. That daily check sends only the "
    "bundle ID. Neither includes your identity or any other installed apps.";

std::string paragraphs(std::string_view first, std::string_view second, std::string_view third) {
    return tr(first) + "\n\n" + tr(second) + "\n\n" + tr(third);
}

}  // namespace

std::string CoverageRequestMenu::batchTitle(std::int64_t count) {
    if (count == 1) {
        return tr("Request Coverage for 1 App\u2026");
    }
    return wording::filled("Request Coverage for %lld Apps\u2026", {count});
}

std::string CoverageRequestButton::headerTitle(std::int64_t candidates, std::int64_t uncovered,
                                               std::int64_t requested, std::int64_t sending) {
    if (sending >= 1) {
        return wording::filled("Sending %lld\u2026", {sending});
    }
    if (candidates == 1) {
        return tr("Request Coverage for 1 App\u2026");
    }
    if (candidates == 0) {
        return requested > 0 ? tr("Requested") : tr("Nothing to request");
    }
    if (candidates < uncovered) {
        if (requested < 1) {
            return CoverageRequestMenu::batchTitle(candidates);
        }
        return wording::filled("Request Coverage for %lld More Apps\u2026", {candidates});
    }
    return wording::filled("Request Coverage for All %lld Apps\u2026", {candidates});
}

std::optional<CoverageRequestPrompt> CoverageRequestPrompt::forItem(
    const CoverageRequestMenu::Item& item, const AppLookup& lookup) {
    if (!item.enabled || !lookup) {
        return std::nullopt;
    }
    CoverageRequestPrompt prompt;
    for (const std::string& id : item.ids) {
        if (auto app = lookup(id)) {
            prompt.apps.push_back(std::move(*app));
        }
    }
    if (prompt.apps.empty()) {
        return std::nullopt;
    }
    prompt.isBatch = item.isBatch;
    if (item.isBatch) {
        prompt.leftOutNote = UncoveredList::leftOutOfBulkNote(item.leftOutUnsigned);
    }
    return prompt;
}

std::string CoverageRequestPrompt::title() const {
    if (isBatch) {
        const std::string count = Copy::apps(static_cast<std::int64_t>(apps.size()));
        return wording::filled("Request coverage for %@?", {std::string_view(count)});
    }
    const std::string name = apps.empty() ? std::string() : apps.front().displayName();
    return wording::filled("Send a coverage request for %@?", {std::string_view(name)});
}

std::string CoverageRequestPrompt::confirmTitle() const {
    return isBatch ? tr("Send Names, Bundle IDs and Versions")
                   : tr("Send Name, Bundle ID and Version");
}

std::string CoverageRequestPrompt::message() const {
    if (!isBatch) {
        return paragraphs(kSingleQueue, kSingleCarries, kSingleFollowUp);
    }
    std::string text = paragraphs(kBatchQueue, kBatchCarries, kBatchFollowUp);
    if (leftOutNote && !leftOutNote->empty()) {
        text += " " + *leftOutNote;
    }
    return text;
}

UncoveredRequestAllButton UncoveredRequestAllButton::of(
    const std::vector<std::string>& candidateIDs, std::size_t uncovered, std::size_t requested,
    const std::set<std::string>& inFlight) {
    const auto sending = std::count_if(candidateIDs.begin(), candidateIDs.end(),
                                       [&](const std::string& id) { return inFlight.contains(id); });
    UncoveredRequestAllButton button;
    button.title = CoverageRequestButton::headerTitle(
        static_cast<std::int64_t>(candidateIDs.size()), static_cast<std::int64_t>(uncovered),
        static_cast<std::int64_t>(requested), static_cast<std::int64_t>(sending));
    button.enabled = !candidateIDs.empty() && inFlight.empty();
    return button;
}

}  // namespace quellmark
