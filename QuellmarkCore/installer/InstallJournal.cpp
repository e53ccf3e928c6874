#include "QuellmarkCore/installer/InstallJournal.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

bool beginsWithOneOf(const std::string& name, std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) {
        return std::string_view(name).starts_with(prefix);
    });
}

/// A path the kernel and a lexical comparison read alike: absolute, without "." or "..", so a
/// link inside it cannot make the checked place differ from the one acted on.
bool plainAbsolute(const fs::path& path) {
    if (!path.is_absolute()) {
        return false;
    }
    return std::none_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == "." || part == ".."; });
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

namespace transient_folder {

std::optional<fs::path> holding(const fs::path& url, const fs::path& destination,
                                std::span<const std::string_view> prefixes) {
    const fs::path item = paths::standardized(url);
    const fs::path place = paths::standardized(destination);
    if (item.filename() != place.filename() || item.filename().empty()) {
        return std::nullopt;
    }
    const fs::path folder = item.parent_path();
    if (folder.parent_path() != place.parent_path() ||
        !beginsWithOneOf(folder.filename().string(), prefixes)) {
        return std::nullopt;
    }
    return folder;
}

bool isTransient(const fs::path& url, const fs::path& destination,
                 std::span<const std::string_view> prefixes) {
    const fs::path item = paths::standardized(url);
    if (item.parent_path() == paths::standardized(destination).parent_path() &&
        beginsWithOneOf(item.filename().string(), prefixes)) {
        return true;
    }
    return holding(url, destination, prefixes).has_value();
}

}  // namespace transient_folder

fs::path InstallJournal::file(const fs::path& backupDirectory, std::string_view identifier) {
    return backupDirectory / folderName / (FilesystemKey::component(identifier) + ".json");
}

std::optional<InstallJournal::Paths> InstallJournal::validatedPaths(const InstallJournal& journal) {
    // The kernel reads a path only up to a NUL: the place acted on would not be the one checked.
    for (const std::string* text : {&journal.destination, &journal.aside, &journal.staged}) {
        if (text->find('\0') != std::string::npos) {
            return std::nullopt;
        }
    }
    const fs::path destination(journal.destination);
    const fs::path aside(journal.aside);
    const fs::path staged(journal.staged);
    if (!plainAbsolute(destination) || !plainAbsolute(aside) || !plainAbsolute(staged)) {
        return std::nullopt;
    }
    // The destination is an application, never one of the installer's own hidden places (which
    // would make it its own set-aside or staged copy).
    if (beginsWithOneOf(destination.filename().string(), transient_folder::all) ||
        aside == destination || staged == destination || aside == staged) {
        return std::nullopt;
    }
    const std::string extension = destination.extension().string();
    if (extension.empty() || !equalIgnoringCase(std::string_view(extension).substr(1), "app")) {
        return std::nullopt;
    }
    if (!transient_folder::isTransient(aside, destination, transient_folder::asidePrefixes) ||
        !transient_folder::isTransient(staged, destination, transient_folder::stagedPrefixes)) {
        return std::nullopt;
    }
    return Paths{destination, aside, staged};
}

void InstallJournal::write(const InstallJournal& journal, const fs::path& file) {
    writeFileAtomically(file, json::dump(nlohmann::json(journal)));
}

std::optional<InstallJournal> InstallJournal::read(const fs::path& file) {
    // A journal is four short paths; anything large is not one.
    const auto text = readFileIfSmall(file, 1024 * 1024);
    if (!text) {
        return std::nullopt;
    }
    const auto document = json::parse(*text);
    if (!document) {
        return std::nullopt;
    }
    try {
        return document->get<InstallJournal>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void to_json(nlohmann::json& j, const InstallJournal& journal) {
    j = nlohmann::json{{"destination", journal.destination},
                       {"aside", journal.aside},
                       {"staged", journal.staged},
                       {"bundleID", journal.bundleID}};
    if (journal.landedChecksPassed) {
        j["landedChecksPassed"] = true;
    }
    if (!journal.backup.empty()) {
        j["backup"] = journal.backup;
    }
    if (!journal.restoringFrom.empty()) {
        j["restoringFrom"] = journal.restoringFrom;
    }
}

void from_json(const nlohmann::json& j, InstallJournal& journal) {
    journal.destination = json::required<std::string>(j, "destination");
    journal.aside = json::required<std::string>(j, "aside");
    journal.staged = json::required<std::string>(j, "staged");
    journal.bundleID = json::valueOr<std::string>(j, "bundleID", "");
    journal.landedChecksPassed = json::valueOr<bool>(j, "landedChecksPassed", false);
    journal.backup = json::valueOr<std::string>(j, "backup", "");
    journal.restoringFrom = json::valueOr<std::string>(j, "restoringFrom", "");
}

}  // namespace quellmark
