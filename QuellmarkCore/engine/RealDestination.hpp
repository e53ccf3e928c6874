#pragma once
// Where an application bundle really is, worked out afresh on this machine, before the root side
// is handed a path: the recorded place may be a link, lie under a folder reached through a link,
// be spelled in another form, or lie outside the folders the person has Quellmark scan.
//
// Thread contract: no state; `resolve` makes blocking file-system calls on the calling thread
// and may be called from any thread. It never throws and never writes; every descriptor it opens
// is closed before it returns.

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "QuellmarkCore/privileged/InstallerRouteNotes.hpp"

namespace quellmark {

namespace real_destination {

enum class Refusal {
    appIsALink,
    notFound,
    folderCannotBeEntered,
    notAPathRootTakes,
    folderSpelledAnotherWay,
    outsideScanLocations,
};

/// The form the file system stores a path's name in. On this platform names are stored as the
/// bytes given, so the default is the identity; tests give a decomposing one.
using Normaliser = std::function<std::string(const std::string& path)>;
std::string storedAsGiven(const std::string& path);

/// The bundle's real location, or why root cannot be handed it.
std::variant<std::filesystem::path, Refusal> resolve(
    const std::filesystem::path& recorded, const std::vector<std::filesystem::path>& scanLocations,
    const Normaliser& normaliser = storedAsGiven);

SummaryAndNextAction sentence(Refusal refusal);

}  // namespace real_destination

}  // namespace quellmark
