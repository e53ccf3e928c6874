#include "QuellmarkCore/sidebar/LibrarySection.hpp"

#include <stdexcept>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {
namespace {

using Page = LibrarySection::Page;

struct SectionEntry {
    const char* key;
    const char* title;
    const char* symbol;
    std::optional<SidebarRow> row;
};

// Indexed by Page; the source entry's title is its channel's name.
constexpr std::array<SectionEntry, 22> kSectionTable{{
    {"updates", "Updates", "arrow.down.circle", std::nullopt},
    {"majorVersions", "Major Versions", "arrow.up.circle", SidebarRow::majorVersions},
    {"needsAppleSilicon", "Needs Apple silicon", "cpu", SidebarRow::needsAppleSilicon},
    {"allApps", "All Apps", "square.grid.2x2", std::nullopt},
    {"history", "History", "clock.arrow.circlepath", SidebarRow::history},
    {"ignored", "Ignored", "slash.circle", SidebarRow::ignored},
    {"uncovered", "Uncovered", "questionmark.circle", SidebarRow::uncovered},
    {"homebrew", "Homebrew", "shippingbox", SidebarRow::homebrew},
    {"steam", "Steam", "gamecontroller", SidebarRow::steam},
    {"docker", "Docker", "shippingbox.circle", SidebarRow::docker},
    {"fileChanges", "File Changes", "doc.badge.clock", SidebarRow::fileChanges},
    {"audioPlugins", "Audio Plug-ins", "waveform", SidebarRow::audioPlugins},
    {"aiPlugins", "AI Plug-ins", "puzzlepiece.extension", SidebarRow::aiPlugins},
    {"screenSavers", "Screen Savers", "display", SidebarRow::screenSavers},
    {"preferencePanes", "Preference Panes", "gearshape", SidebarRow::preferencePanes},
    {"phoneApps", "iPhone & iPad", "iphone", SidebarRow::phoneApps},
    {"testFlight", "TestFlight", "paperplane", SidebarRow::testFlight},
    {"system", "macOS", "apple.logo", SidebarRow::macOS},
    {"security", "Security", "lock.shield", SidebarRow::security},
    {"popular", "Popular", "flame", SidebarRow::popular},
    {"connections", "Connections", "globe", SidebarRow::connections},
    {"source", "", "circle.fill", SidebarRow::sources},
}};

const SectionEntry& entry(Page page) {
    return kSectionTable[static_cast<std::size_t>(page)];
}

}  // namespace

const std::array<LibrarySection::Page, 21> kPlainLibraryPages{
    Page::updates,     Page::majorVersions, Page::needsAppleSilicon, Page::allApps,
    Page::history,     Page::ignored,       Page::uncovered,         Page::homebrew,
    Page::steam,       Page::docker,        Page::fileChanges,       Page::audioPlugins,
    Page::aiPlugins,   Page::screenSavers,  Page::preferencePanes,   Page::phoneApps,
    Page::testFlight,  Page::system,        Page::security,          Page::popular,
    Page::connections,
};

LibrarySection::LibrarySection(Page page) : page_(page) {
    if (page == Page::source) {
        throw std::invalid_argument("a source page needs its channel");
    }
}

LibrarySection LibrarySection::source(UpdateChannel channel) noexcept {
    return LibrarySection(Page::source, channel);
}

std::optional<UpdateChannel> LibrarySection::channel() const noexcept {
    if (page_ == Page::source) {
        return channel_;
    }
    return std::nullopt;
}

std::string LibrarySection::title() const {
    if (page_ == Page::source) {
        return displayName(channel_);
    }
    return tr(entry(page_).title);
}

std::string LibrarySection::key() const {
    if (page_ == Page::source) {
        return "source." + std::string(rawValue(channel_));
    }
    return entry(page_).key;
}

std::string_view LibrarySection::symbol() const noexcept {
    return entry(page_).symbol;
}

std::optional<SidebarRow> LibrarySection::sidebarRow() const noexcept {
    return entry(page_).row;
}

std::string sidebarRowTitle(SidebarRow row) {
    if (row == SidebarRow::sources) {
        return tr("Sources");
    }
    // Every other row has exactly one page, whose title it shares.
    return sidebarRowPage(row)->title();
}

std::optional<LibrarySection> sidebarRowPage(SidebarRow row) {
    for (const Page page : kPlainLibraryPages) {
        if (entry(page).row == row) {
            return LibrarySection(page);
        }
    }
    return std::nullopt;
}

}  // namespace quellmark

std::size_t std::hash<quellmark::LibrarySection>::operator()(
    const quellmark::LibrarySection& section) const noexcept {
    std::size_t value = std::hash<int>{}(static_cast<int>(section.page()));
    if (const auto channel = section.channel()) {
        value ^= std::hash<std::string_view>{}(quellmark::rawValue(*channel)) + 0x9e3779b9U +
                 (value << 6U) + (value >> 2U);
    }
    return value;
}
