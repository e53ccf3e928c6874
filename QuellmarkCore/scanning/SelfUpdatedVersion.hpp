#pragma once
// The version an application really runs when it updates itself by downloading newer code into
// the user's Application Support folder while its bundle keeps stating the old version: the newest
// version found there that is newer than the stated one.
//
// Known applications, by lower-cased bundle identifier:
//   md.obsidian           version-named files "obsidian/obsidian-<version>.asar"
//   cisco-systems.spark   application bundles in "Cisco Spark/Webexteams_upgrades[_arm]/*/"
//
// Thread contract: static pure functions; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class SelfUpdatedVersion {
  public:
    SelfUpdatedVersion() = delete;

    struct Running {
        std::string shortVersion;
        std::optional<std::string> buildVersion;
        friend bool operator==(const Running&, const Running&) = default;
    };

    /// "~/Library/Application Support" of the current user (inside the platform root).
    static std::filesystem::path defaultApplicationSupport();

    /// The newest self-updated version newer than `shortVersion` (the first comparable one when
    /// the stated version is not comparable), or nullopt. `bundle` is the application itself,
    /// whose executable's architectures choose the upgrades folder on an arm64 Mac;
    /// `runningArchitecture` is this Mac's Mach-O processor type.
    static std::optional<Running> running(std::string_view bundleID, std::string_view shortVersion,
                                          const std::optional<std::filesystem::path>& bundle,
                                          const std::filesystem::path& applicationSupport,
                                          std::int32_t runningArchitecture);
};

}  // namespace quellmark
