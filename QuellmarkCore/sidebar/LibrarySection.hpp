#pragma once
// The pages of the main window that the sidebar can select, and the mapping between pages and
// the hideable rows the preferences store. A source page carries the channel it lists; every
// other page is a plain case. The rows' titles and the pages they lead to live here too, beside
// the section table they mirror.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"

namespace quellmark {

class LibrarySection {
  public:
    /// The cases in declaration order; `source` is the one with a channel.
    enum class Page : std::uint8_t {
        updates,
        majorVersions,
        needsAppleSilicon,
        allApps,
        history,
        ignored,
        uncovered,
        homebrew,
        steam,
        docker,
        fileChanges,
        audioPlugins,
        aiPlugins,
        screenSavers,
        preferencePanes,
        phoneApps,
        testFlight,
        system,
        security,
        popular,
        connections,
        source,
    };

    /// A plain page. Throws std::invalid_argument for `source`, which needs its channel.
    LibrarySection(Page page);  // NOLINT(google-explicit-constructor): reads as the case
    /// The page of the applications one channel updates.
    static LibrarySection source(UpdateChannel channel) noexcept;

    Page page() const noexcept { return page_; }
    /// The channel of a source page; none for every other page.
    std::optional<UpdateChannel> channel() const noexcept;
    bool isSource() const noexcept { return page_ == Page::source; }

    /// The title shown for the page, translated; a source page shows its channel's name.
    std::string title() const;
    /// The name of the symbol drawn beside the title.
    std::string_view symbol() const noexcept;
    /// A stable name for logs and object names: the case name, "source.<channel>" for a source.
    std::string key() const;
    /// The hideable row of the page; none for Updates and All Apps. Every source page maps to
    /// the one `sources` row.
    std::optional<SidebarRow> sidebarRow() const noexcept;

    friend bool operator==(const LibrarySection&, const LibrarySection&) = default;
    friend auto operator<=>(const LibrarySection&, const LibrarySection&) = default;

  private:
    LibrarySection(Page page, UpdateChannel channel) noexcept : page_(page), channel_(channel) {}

    Page page_;
    // Meaningful for `source` only; kept at one value otherwise so equality compares pages.
    UpdateChannel channel_ = UpdateChannel::appStore;
};

/// Every plain page in declaration order (the source pages are one per channel).
extern const std::array<LibrarySection::Page, 21> kPlainLibraryPages;

/// The title of a hideable row, translated.
std::string sidebarRowTitle(SidebarRow row);
/// The page a row leads to; none for `sources`, which stands for every source page.
std::optional<LibrarySection> sidebarRowPage(SidebarRow row);

}  // namespace quellmark

template <>
struct std::hash<quellmark::LibrarySection> {
    std::size_t operator()(const quellmark::LibrarySection& section) const noexcept;
};
