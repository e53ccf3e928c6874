#pragma once
// What adopting an installed application into Homebrew needs to know of its cask: the token, the
// version this Mac would get, whether the cask is retired or installs a package, where it puts
// the application and the download address.
//
// Thread contract: a plain value; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct HomebrewAdoptCask {
    std::string token;
    std::string version;  // whole, build included ("1.2,120")
    bool autoUpdates = false;
    bool isRetired = false;
    std::vector<std::string> appTargets;
    bool installsPackage = false;
    std::optional<Url> downloadURL;

    friend bool operator==(const HomebrewAdoptCask&, const HomebrewAdoptCask&) = default;
};

}  // namespace quellmark
