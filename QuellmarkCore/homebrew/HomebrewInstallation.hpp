#pragma once
// Which application bundles Homebrew casks installed, as the Caskroom receipts tell it: the cask
// token and the cask version per bundle. The listing marks those applications as Homebrew's.
//
// Keys are bundle paths as they are on this machine (inside the platform root), with symbolic
// links resolved and "." and ".." removed, without a trailing "/". Reading the maps from the
// Caskroom comes with the inventory reader; until then callers build the value themselves.
// Thread contract: a plain value; any thread.

#include <map>
#include <string>

namespace quellmark {

struct HomebrewInstallation {
    std::map<std::string, std::string> tokensByPath;
    std::map<std::string, std::string> versionsByPath;

    friend bool operator==(const HomebrewInstallation&, const HomebrewInstallation&) = default;
};

}  // namespace quellmark
