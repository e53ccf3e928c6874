// Where root is sent for one work item: the bundle's real place, or the item failed with a
// sentence the person can act on.

#include "QuellmarkCore/engine/RealDestination.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/install/AppFolderKind.hpp"

namespace quellmark {

bool UpdateEngine::canDescribeToRoot(const std::string& id) {
    const auto* item = find(id);
    return item && item->artifact && item->artifact->format() && item->payloadRelativePath;
}

UpdateEngine::DestinationFinding UpdateEngine::findDestination(
    const std::filesystem::path& recorded) {
    const auto resolved =
        real_destination::resolve(recorded, deps_.install->scanLocations(),
                                  [install = deps_.install](const std::string& path) {
                                      return install->storedPathForm(path);
                                  });
    DestinationFinding found;
    SummaryAndNextAction texts;
    if (const auto* where = std::get_if<std::filesystem::path>(&resolved)) {
        if (!deps_.install->rootWorkRunsInInstaller()) {
            found.place = *where;
            return found;
        }
        const auto reading = deps_.install->readFolder(where->parent_path());
        const auto barrier = installer_privacy_barrier::at(reading);
        if (!barrier) {
            found.place = *where;
            return found;
        }
        texts = installer_privacy_barrier::sentence(*barrier);
        found.detail = reading.words();
    } else {
        const auto refusal = std::get<real_destination::Refusal>(resolved);
        texts = real_destination::sentence(refusal);
        if (refusal == real_destination::Refusal::folderCannotBeEntered) {
            // Read from the recorded place: the real one could not be worked out.
            const auto bundle = recorded.lexically_normal();
            const auto folder =
                (bundle.has_filename() ? bundle : bundle.parent_path()).parent_path();
            found.detail =
                app_folder_kind::reading(folder.string(), app_folder_kind::facts(folder)).words();
        }
    }
    found.summary = texts.summary;
    found.nextAction = texts.nextAction;
    return found;
}

std::optional<std::filesystem::path> UpdateEngine::realDestination(
    const std::string& id, const DestinationFinding& found) {
    if (!find(id)) {
        return std::nullopt;
    }
    if (found.place) {
        return found.place;
    }
    fail(id, UpdateRunDiagnostic::Stage::install, found.summary, found.nextAction, found.detail,
         false);
    relaunchIfQuit(id);
    return std::nullopt;
}

}  // namespace quellmark
