#pragma once
// The built-in catalogue of applications whose versions need reading in a particular way.
//
// Only the three pure questions that the version rules ask of the catalogue live here so far;
// the catalogue's entries and the rest of its lookups belong to app discovery and are filled in
// with it. Until then the built-in entries are empty, so every application reads as "not
// listed" (versions unchanged, no build label).
//
// Thread contract: static pure functions over immutable entries; any thread.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quellmark {

class SupportedAppCatalog {
  public:
    SupportedAppCatalog() = delete;

    /// The catalogue's tables, keyed by lower-case bundle identifier.
    struct Entries {
        /// How many leading dotted components the installed short version carries in front of
        /// the published version.
        std::map<std::string, std::size_t, std::less<>> leadingComponentsToDrop;
        /// Applications whose trailing letters appear only in file names, never in versions.
        std::set<std::string, std::less<>> lettersOnlyInFileNames;
        /// Applications whose build may be a fixed label; the label when one is named.
        std::map<std::string, std::optional<std::string>, std::less<>> buildLabels;
    };

    /// The entries built into the program (made once, never changed).
    static const Entries& builtIn();

    /// The installed short version to hold against published versions.
    static std::string comparableInstalledVersion(std::string_view bundleID,
                                                  std::string_view shortVersion,
                                                  const Entries& entries = builtIn());
    /// The published version to hold against the installed short version.
    static std::string comparablePublishedVersion(std::string_view bundleID,
                                                  std::string_view version,
                                                  const Entries& entries = builtIn());
    /// The installed build is the application's fixed build label, not a number.
    static bool isReadByBuildLabel(std::string_view bundleID, std::string_view build,
                                   const Entries& entries = builtIn());
};

}  // namespace quellmark
