#pragma once
// A recursive walk of a folder in place of the Mac's directory enumeration with prefetched
// resource values and hidden files skipped.
//
// Depth first: each element is met before its descendants, and the entries of one folder in
// byte order of their names, so the order is the same on every machine. Hidden entries (a name
// starting with ".") are skipped with everything below them. Symbolic links are reported but
// never entered. A folder below the start that cannot be read is passed over; the walk goes on.
//
// Packages: a Mac shows some folders as single files (applications, frameworks, plug-ins,
// documents saved as folders). Linux has no such notion, so a real folder counts as a package
// when its extension is one of the package kinds a Mac knows without any application installed
// (`isPackageExtension`).
//
// Thread contract: a function without state; any thread, several walks at once.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quellmark::directory_walk {

struct Element {
    std::filesystem::path path;  // the start folder followed by the names below it
    int level = 0;               // a direct child of the start folder has level 1
    bool isDirectory = false;    // a real folder, not a link to one
    /// Whether the element is a package; nullopt when its kind could not be read.
    std::optional<bool> isPackage;
};

/// What to do after an element: go into it (only a real folder is entered) or not.
enum class Next { enter, skipDescendants };

/// Walks `folder`, calling `visit` for every element. False when the folder itself cannot be
/// read (nothing was visited).
bool walk(const std::filesystem::path& folder, const std::function<Next(const Element&)>& visit);

/// The extension (without the dot, compared without regard to case) names a package kind.
bool isPackageExtension(std::string_view extension);

}  // namespace quellmark::directory_walk
