#pragma once
// Where the program's folders and the macOS locations it reads live on this machine.
//
// The platform root: when the environment variable QUELLMARK_ROOT names a folder (or a test set
// one with setRootForTesting), every absolute macOS path is taken inside it, so a fixture tree
// holds the whole machine: rooted("/Applications") is "$QUELLMARK_ROOT/Applications". Without a
// root, rooted() returns the path as it is.
//
// The mapping, without a root (a real Linux machine):
//   home()               $HOME (else the password database's home folder)
//   userLibrary()        ~/Library
//   userPreferences()    ~/Library/Preferences        (other programs' "<domain>.plist" files)
//   applicationSupport() $XDG_DATA_HOME/Quellmark     (default ~/.local/share/Quellmark)
//   caches()             $XDG_CACHE_HOME/Quellmark    (default ~/.cache/Quellmark)
//   temporary()          <system temp folder>/Quellmark-<uid>
// With a root, the macOS layout under the root, for the current user name ($USER, else the
// password database's name):
//   home()               <root>/Users/<user>
//   userLibrary()        <root>/Users/<user>/Library
//   userPreferences()    <root>/Users/<user>/Library/Preferences
//   applicationSupport() <root>/Users/<user>/Library/Application Support/Quellmark
//   caches()             <root>/Users/<user>/Library/Caches/com.quellmark.Quellmark
//   temporary()          <root>/tmp/Quellmark
// XDG variables that are empty or not absolute are ignored, as the XDG rules say. Nothing here
// creates a folder; callers create what they write into (the temporary folder owner-only).
//
// Thread contract: every function may be called from any thread. The environment is read at each
// call; the test overrides are guarded by a mutex. Tests that change the environment do so before
// starting threads.

#include <filesystem>
#include <optional>

namespace quellmark::paths {

/// The folder every absolute macOS path is rooted in; "/" when there is none.
std::filesystem::path platformRoot();
/// `macPath` inside the platform root. Dot-dot components cannot climb out of the root; a
/// relative path is returned unchanged.
std::filesystem::path rooted(const std::filesystem::path& macPath);
/// The path with "." and ".." removed and no trailing "/" (a relative one made absolute); links
/// are left as they are.
std::filesystem::path standardized(const std::filesystem::path& path);

std::filesystem::path home();
std::filesystem::path applicationSupport();
std::filesystem::path caches();
std::filesystem::path temporary();
std::filesystem::path userLibrary();
std::filesystem::path userPreferences();
/// The desktop's data folder, $XDG_DATA_HOME (default ~/.local/share of the real home), never
/// rooted: what lives there (the Trash) belongs to this machine's desktop, not to a macOS tree.
std::filesystem::path dataHome();

/// Tests: a root that wins over QUELLMARK_ROOT; nullopt goes back to the environment.
void setRootForTesting(std::optional<std::filesystem::path> root);
/// Tests: the folder applicationSupport() returns; nullopt goes back to the mapping above.
void setSupportFolderOverride(std::optional<std::filesystem::path> folder);

}  // namespace quellmark::paths
