#pragma once
// Which application bundles Homebrew casks installed, read straight from the Caskroom folders
// without running `brew`: the cask token and the cask version folder per bundle. The listing marks
// those applications as Homebrew's.
//
// Layout read: <Caskroom>/<token>/<version>/…/<Name>.app, with the receipt
// <Caskroom>/<token>/.metadata/INSTALL_RECEIPT.json naming the tap. A cask of a tap other than the
// main one is keyed as "<tap>/<token>". Bundles are searched down to five levels below a version
// folder, bundles inside bundles included; hidden entries are never entered.
//
// Keys are bundle paths as they are on this machine (inside the platform root), with symbolic
// links resolved and "." and ".." removed, without a trailing "/". When several version folders
// of one cask hold the same bundle, the newest version wins; when two casks claim one bundle, the
// one read last wins.
//
// Nothing here throws or reports an error: a folder or receipt that cannot be read is passed over.
// Thread contract: a plain value; the static functions only read the disk; any thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct HomebrewInstallation {
    std::map<std::string, std::string> tokensByPath;
    std::map<std::string, std::string> versionsByPath;

    /// Reads every cask of the given Caskroom folders, in order.
    static HomebrewInstallation current(const std::vector<std::filesystem::path>& roots);

    /// The cask token / version folder recorded for the bundle at `app` (links resolved).
    std::optional<std::string> tokenForApp(const std::filesystem::path& app) const;
    std::optional<std::string> versionForApp(const std::filesystem::path& app) const;

    /// "/opt/homebrew/Caskroom" then "/usr/local/Caskroom", inside the platform root as it is at
    /// the call.
    static std::vector<std::filesystem::path> defaultCaskrooms();

    /// The folder of a cask inside a Caskroom: the token after its last "/" ("acme/tools/foo"
    /// gives "foo").
    static std::string caskroomFolder(std::string_view token);

    /// `among` with the Caskroom beside the running `brew` first ("<brew>/../../Caskroom"), that
    /// folder not repeated; `among` unchanged without a `brew`.
    static std::vector<std::filesystem::path> caskrooms(
        const std::optional<std::filesystem::path>& activeBrew,
        const std::vector<std::filesystem::path>& among);

    /// The ".app" entries below `folder` (five levels deep, hidden entries skipped), in walk
    /// order; empty when the folder cannot be read.
    static std::vector<std::filesystem::path> stagedApps(const std::filesystem::path& folder);

    /// The key of a bundle path in the two maps: links resolved, standardised.
    static std::string key(const std::filesystem::path& app);

    friend bool operator==(const HomebrewInstallation&, const HomebrewInstallation&) = default;
};

}  // namespace quellmark
