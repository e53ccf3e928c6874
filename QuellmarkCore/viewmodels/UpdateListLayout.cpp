#include "QuellmarkCore/viewmodels/UpdateListLayout.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::string UpdateListLayout::sourceKey(UpdateChannel channel) {
    std::string key(sourceKeyPrefix);
    key += rawValue(channel);
    return key;
}

bool UpdateListLayout::matches(const DigestItem& item, std::string_view search) {
    const std::string needle = unicode::lowercased(unicode::trimWhitespaceAndNewlines(search));
    if (needle.empty()) {
        return true;
    }
    const InstalledApp& app = item.update.app;
    return unicode::lowercased(app.displayName()).find(needle) != std::string::npos ||
           unicode::lowercased(app.id).find(needle) != std::string::npos;
}

BetaVersionsSection::Partition UpdateListLayout::parts(
    const ListedRows& rows, const SecurityPresentation::SecurityTest& isSecurityUpdate,
    bool betasSeparately) {
    return BetaVersionsSection::partition(
        SecurityPresentation::partition(rows.attention, rows.plain, isSecurityUpdate),
        betasSeparately);
}

std::vector<UpdateListLayout::Section> UpdateListLayout::sections(
    const BetaVersionsSection::Partition& partition, const std::vector<DigestItem>& notCounted,
    bool groupedBySource, bool installsWithoutAsking) {
    std::vector<Section> result;
    const auto add = [&result](std::string key, std::vector<DigestItem> rows) {
        if (!rows.empty()) {
            result.push_back({std::move(key), std::move(rows)});
        }
    };
    add(std::string(securityKey), partition.security);
    std::vector<DigestItem> joined = partition.attention;
    joined.insert(joined.end(), partition.plain.begin(), partition.plain.end());
    if (groupedBySource) {
        for (auto& group : DigestModel::sourceSections(joined)) {
            add(sourceKey(group.channel), std::move(group.rows));
        }
    } else if (installsWithoutAsking) {
        add(std::string(attentionKey), partition.attention);
        add(std::string(plainKey), partition.plain);
    } else {
        add(std::string(allKey), std::move(joined));
    }
    add(std::string(betaKey), partition.beta);
    add(std::string(notCountedKey), notCounted);
    return result;
}

std::optional<std::string> UpdateListLayout::section(std::string_view holding,
                                                     const std::vector<Section>& sections) {
    for (const auto& section : sections) {
        for (const auto& row : section.rows) {
            if (row.update.app.id == holding) {
                return section.key;
            }
        }
    }
    return std::nullopt;
}

std::vector<DigestItem> UpdateListLayout::drawnRows(const std::vector<Section>& sections,
                                                    UpdateListOrder order,
                                                    const FirstSeenOffers& firstSeen,
                                                    const UpdateNameRank& names) {
    std::vector<DigestItem> drawn;
    for (const auto& section : sections) {
        auto rows = order.ordered(section.rows, firstSeen, &names);
        drawn.insert(drawn.end(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    }
    return drawn;
}

}  // namespace quellmark
