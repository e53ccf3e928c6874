#pragma once
// Where an application's updates come from. Stored in the program's files as its text value.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

enum class UpdateChannel : std::uint8_t {
    appStore,             // a store that manages its own applications (App Store, Setapp)
    manual,               // a source the user chose for the bundle identifier
    sparkle,              // the developer's own feed
    curated,              // the maker's curated catalogue
    electron,             // the application's Electron update feed
    homebrew,             // a matching Homebrew cask
    github,               // the releases of a GitHub repository
    managedElsewhere,     // another updater or an organisation looks after it
    microsoftAutoUpdate,  // the manifests of Microsoft AutoUpdate
    docker,               // a Docker container image
    selfUpdater,          // the developer's own updater inside the application
    uncovered,            // no update source was found
    vesk,                 // the maker's Vesk catalogue
    community,            // versions other Macs report: shown, never installed from
};

/// Every channel in declaration order (settings and filters iterate over it).
inline constexpr std::array<UpdateChannel, 14> kAllUpdateChannels = {
    UpdateChannel::appStore, UpdateChannel::manual,           UpdateChannel::sparkle,
    UpdateChannel::curated,  UpdateChannel::electron,         UpdateChannel::homebrew,
    UpdateChannel::github,   UpdateChannel::managedElsewhere, UpdateChannel::microsoftAutoUpdate,
    UpdateChannel::docker,   UpdateChannel::selfUpdater,      UpdateChannel::uncovered,
    UpdateChannel::vesk,     UpdateChannel::community,
};

/// The text value: the case name ("appStore", "microsoftAutoUpdate", …).
std::string_view rawValue(UpdateChannel channel);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<UpdateChannel> updateChannelFromRawValue(std::string_view text);

/// The channel's name as shown to the person, translated ("Microsoft AutoUpdate").
std::string displayName(UpdateChannel channel);
/// What the channel means, as a section's help text explains it.
std::string explainer(UpdateChannel channel);
/// The help text of the channel's page in the sidebar: the explainer, except for Homebrew, whose
/// page lists the applications a cask versions however they were installed.
std::string sourcePageExplainer(UpdateChannel channel);

/// The update came through the maker's Vesk: its catalogue or the versions other Macs report.
constexpr bool isVeskSourced(UpdateChannel channel) {
    return channel == UpdateChannel::vesk || channel == UpdateChannel::community;
}

/// JSON: the text value. Reading is lenient about the text (one that names no channel reads as
/// `uncovered`) but not about the type: a value that is not a text throws JsonDecodeError.
void to_json(nlohmann::json& j, UpdateChannel channel);
void from_json(const nlohmann::json& j, UpdateChannel& channel);

}  // namespace quellmark
