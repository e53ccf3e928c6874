#pragma once
// Which page the main window shows for a section and what the shell hands that page: for the
// table pages (six sections and every source page) the title, the rows or sections after the
// search, the empty message, the explainer and the flags; for the other pages their kind and
// whether they get the shell's coverage request. The one place that knows the mapping; it reads
// what it needs through `PageData` and changes nothing.
//
// Thread contract: pure functions over the caller's data; the caller's thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/sidebar/ShellLists.hpp"
#include "QuellmarkCore/viewmodels/AppListStatus.hpp"
#include "QuellmarkCore/viewmodels/Digest.hpp"
#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"
#include "QuellmarkCore/viewmodels/SecurityPresentation.hpp"
#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"

namespace quellmark {

enum class PageKind : std::uint8_t {
    digest,
    appTable,
    history,
    homebrewLibrary,
    steamLibrary,
    dockerLibrary,
    fileChanges,
    audioPluginLibrary,
    aiPluginLibrary,
    screenSaverLibrary,
    preferencePaneLibrary,
    phoneAppLibrary,
    systemUpdates,
    securityPage,
    popular,
    connections,
};

/// What a table page is given beyond the controller and the search.
struct TablePage {
    std::string title;
    shell_lists::Rows statuses;
    std::optional<shell_lists::Sections> sections;
    std::optional<std::string> emptyMessage;
    std::optional<std::string> explainer;
    std::optional<UpdateChannel> channel;
    bool opensTestFlight = false;
    /// The All Apps source filter.
    std::optional<UpdateChannel> filter;
    std::optional<LastUpdatedDates> lastUpdated;
    AppListShow narrowedTo = AppListShow::all();
    bool onMajorVersions = false;
    friend bool operator==(const TablePage&, const TablePage&) = default;
};

struct PageRoute {
    PageKind kind = PageKind::digest;
    /// Present exactly for `appTable`.
    std::optional<TablePage> table;
    /// The page gets the shell's request for coverage of every uncovered application.
    bool requestsAllCoverage = false;
    /// The page may ask the shell to show the uncovered page (the digest's "unmanaged" link).
    bool showsUncovered = false;
};

/// What routing reads. Each list is asked for only by the section that shows it; an absent
/// function reads as an empty list.
struct PageData {
    using Rows = shell_lists::Rows;
    std::string search;
    std::function<Rows()> allStatuses;
    /// The major-versions page's rows over `allStatuses`.
    std::function<Rows()> majorVersionRows;
    std::function<std::vector<AvailableUpdate>()> heldBackForAppleSilicon;
    /// The All Apps sections for the search and the shell's grouping, narrowing and hiding.
    std::function<shell_lists::Sections()> allAppsSections;
    AppListOrder allAppsOrder = AppListOrder::name;
    std::optional<UpdateChannel> sourceFilter;
    AppListShow allAppsShow = AppListShow::all();
    std::function<LastUpdatedDates()> appLastUpdated;
    std::function<Rows()> ignored;
    std::function<Rows()> uncovered;
    std::function<std::set<std::string, std::less<>>()> requestedCoverage;
    /// The TestFlight rows, computed once per scan by the caller.
    std::function<Rows()> testFlight;
    std::function<Rows(UpdateChannel)> sourceStatuses;
    /// The application of the first row the Updates page draws for the search.
    std::function<std::optional<std::string>()> firstUpdateID;
};

namespace page_routing {

inline constexpr std::string_view majorVersionsEmpty =
    "No update here changes the first number of its version.";
inline constexpr std::string_view needsAppleSiliconEmpty =
    "No newer version found needs an Apple silicon Mac.";
inline constexpr std::string_view ignoredEmpty =
    "Nothing ignored. Right click any app to keep it off the list.";

/// The page of a section. Every section has one.
PageRoute route(const LibrarySection& section, const PageData& data);

/// The application of the first row the section's page draws for the search; none for the
/// pages that list no applications (History, the libraries, macOS, Popular, Connections) and for
/// Security, whose page is not built yet.
std::optional<std::string> firstVisibleAppID(const LibrarySection& section, const PageData& data);

/// What the Updates page draws first: the digest's rows the search keeps, split into security,
/// attention, plain and beta, laid out in sections and ordered; the first row's application.
struct UpdatesDrawing {
    std::string search;
    bool hidingSelfUpdating = false;
    /// The security results' test; absent: no update is a security update.
    SecurityPresentation::SecurityTest isSecurityUpdate;
    bool betasSeparately = false;
    bool groupedBySource = false;
    bool installsWithoutAsking = false;
    UpdateListOrder order = UpdateListOrder::name;
};
std::optional<std::string> firstDrawnUpdateID(const Digest& digest, const UpdatesDrawing& drawing,
                                              const FirstSeenOffers& firstSeen);

/// The name of a page kind for logs and object names ("appTable", "digest", …).
std::string_view name(PageKind kind);

}  // namespace page_routing

}  // namespace quellmark
