// The install journal, read at every start by the recovery, which moves and removes what its
// paths name. A journal that reads writes back to a file that reads as the same journal. Paths
// pass validation only in the installer's own shapes: absolute and plain, a destination ending in
// ".app", the set-aside and staged copies each a prefixed transient place beside the destination
// (the place itself, or the destination's name directly inside it), neither of them the
// destination, and no path holding a NUL (the system would stop reading it there).

#include "QuellmarkCore/installer/InstallJournal.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <algorithm>

namespace quellmark::fuzz {
namespace {

namespace fs = std::filesystem;

bool journalStartsWithOneOf(const std::string& name, std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

bool journalIsPlainAbsolute(const fs::path& path) {
    if (!path.is_absolute()) {
        return false;
    }
    return std::none_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == "." || part == ".."; });
}

// Absolute, normal, without a trailing separator.
fs::path journalStandardized(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// The transient place `copy` is in: itself beside the destination, or its folder beside the
// destination holding the destination's name.
bool isJournalPlace(const fs::path& rawCopy, const fs::path& rawDestination,
                    std::span<const std::string_view> prefixes) {
    const fs::path copy = journalStandardized(rawCopy);
    const fs::path destination = journalStandardized(rawDestination);
    const fs::path folder = destination.parent_path();
    if (copy.parent_path() == folder &&
        journalStartsWithOneOf(copy.filename().string(), prefixes)) {
        return true;
    }
    return copy.filename() == destination.filename() &&
           copy.parent_path().parent_path() == folder &&
           journalStartsWithOneOf(copy.parent_path().filename().string(), prefixes);
}

void checkJournalPaths(const InstallJournal& journal) {
    const auto paths = InstallJournal::validatedPaths(journal);
    if (!paths) {
        return;
    }
    for (const auto* path : {&journal.destination, &journal.aside, &journal.staged}) {
        check(path->find('\0') == std::string::npos, "a validated path holds a NUL");
    }
    check(journalIsPlainAbsolute(paths->destination) && journalIsPlainAbsolute(paths->aside) &&
              journalIsPlainAbsolute(paths->staged),
          "a validated path is relative or has a dot component");
    std::string extension = paths->destination.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    check(extension == ".app", "a validated destination that is no application");
    check(isJournalPlace(paths->aside, paths->destination, transient_folder::asidePrefixes),
          "a validated set-aside copy outside a set-aside place: " + journal.aside);
    check(isJournalPlace(paths->staged, paths->destination, transient_folder::stagedPrefixes),
          "a validated staged copy outside a staging place: " + journal.staged);
    const auto destination = journalStandardized(paths->destination);
    check(journalStandardized(paths->aside) != destination &&
              journalStandardized(paths->staged) != destination,
          "a validated copy that is the destination itself: " + journal.destination);
}

}  // namespace

QUELLMARK_FUZZ_TARGET(install_journal) {
    withinLinearTime(data.size(), [&] {
        const auto file = writeScratch("journal.json", data);
        const auto journal = InstallJournal::read(file);
        if (!journal) {
            return;
        }
        checkJournalPaths(*journal);

        const auto again = scratch() / "journal-again" / "journal.json";
        InstallJournal::write(*journal, again);
        const auto reread = InstallJournal::read(again);
        check(reread.has_value(), "a written journal does not read");
        check(*reread == *journal, "a written journal reads as another journal");
    });
}

}  // namespace quellmark::fuzz
