#pragma once
// The sections of the Updates list and the rows in each (security first; then the source groups,
// or the needs-attention and plain rows, or all of them together; then betas; then the rows that
// are not counted), the search field's test, and the rows in the order the list draws them.
//
// Section keys stay the same from one redraw to the next: "security", "source." followed by an
// update channel's text value, "attention", "plain", "all", "beta" and "notCounted".
//
// Thread contract: static pure functions and plain values; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/viewmodels/BetaVersionsSection.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"

namespace quellmark {

class UpdateListLayout {
  public:
    struct Section {
        std::string key;
        std::vector<DigestItem> rows;  // as given; `drawnRows` orders them
        friend bool operator==(const Section&, const Section&) = default;
    };

    static constexpr std::string_view securityKey = "security";
    static constexpr std::string_view sourceKeyPrefix = "source.";
    static constexpr std::string_view attentionKey = "attention";
    static constexpr std::string_view plainKey = "plain";
    static constexpr std::string_view allKey = "all";
    static constexpr std::string_view betaKey = BetaVersionsSection::foldKey;
    static constexpr std::string_view notCountedKey = "notCounted";

    UpdateListLayout() = delete;

    /// "source." followed by the channel's text value.
    static std::string sourceKey(UpdateChannel channel);

    /// The search text, trimmed and lower-cased, is empty or occurs in the lower-cased display
    /// name or the lower-cased id of the item's application.
    static bool matches(const DigestItem& item, std::string_view search);
    /// The listed rows' attention and plain rows split into security, attention, plain and beta
    /// (the rows not counted take no part). `isSecurityUpdate` is the security results' test.
    static BetaVersionsSection::Partition parts(const ListedRows& rows,
                                                const SecurityPresentation::SecurityTest& isSecurityUpdate,
                                                bool betasSeparately);
    /// The sections with rows, in their fixed order. Grouped by source, `installsWithoutAsking`
    /// plays no part and the security, beta and not-counted rows keep their own sections.
    static std::vector<Section> sections(const BetaVersionsSection::Partition& partition,
                                         const std::vector<DigestItem>& notCounted,
                                         bool groupedBySource, bool installsWithoutAsking);
    /// The key of the first section holding a row of the application (exact id).
    static std::optional<std::string> section(std::string_view holding,
                                              const std::vector<Section>& sections);
    /// Every section's rows in the chosen order, one section after the other; `names` is the
    /// digest's name rank, shared by every section. A row in two sections is drawn twice.
    static std::vector<DigestItem> drawnRows(const std::vector<Section>& sections,
                                             UpdateListOrder order,
                                             const FirstSeenOffers& firstSeen,
                                             const UpdateNameRank& names);
};

}  // namespace quellmark
