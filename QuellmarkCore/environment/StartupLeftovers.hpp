#pragma once
// What an update killed half-way leaves in the data folder: its download under "Staging" and its
// unpacked payload under "Work", one entry per application. At start-up no update runs yet (one
// instance of the program at a time), so no update owns an entry except a parked vendor
// installer: the payload of an application whose known attention says it needs its vendor's
// installer, which the person may still open and whose watch resumes after a restart.
//
// Thread contract: blocks on the file system; called once at start-up, before any update starts.

#include <filesystem>
#include <set>
#include <string>

namespace quellmark {
struct UpdatePreferences;
}

namespace quellmark::startup_leftovers {

/// The file-system keys of the applications whose payload waits as a parked vendor installer.
std::set<std::string> parkedInstallers(const UpdatePreferences& preferences);

/// Removes every entry of "Staging" and "Work" in `support` but the parked vendor installers the
/// preferences file names; removes nothing when that file cannot be read, since a parked
/// installer could not then be told from a leftover.
void remove(const std::filesystem::path& support, const std::filesystem::path& preferencesFile);

}  // namespace quellmark::startup_leftovers
