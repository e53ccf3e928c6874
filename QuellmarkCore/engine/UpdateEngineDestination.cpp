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

std::optional<std::filesystem::path> UpdateEngine::realDestination(const std::string& id) {
    const auto* item = find(id);
    if (!item) {
        return std::nullopt;
    }
    const auto recorded = item->update.app.path.filePath();
    const auto resolved = real_destination::resolve(recorded, deps_.install->scanLocations(),
                                                    [install = deps_.install](const std::string& path) {
                                                        return install->storedPathForm(path);
                                                    });
    SummaryAndNextAction texts;
    std::optional<std::string> detail;
    if (const auto* where = std::get_if<std::filesystem::path>(&resolved)) {
        if (!deps_.install->rootWorkRunsInInstaller()) {
            return *where;
        }
        const auto reading = deps_.install->readFolder(where->parent_path());
        const auto barrier = installer_privacy_barrier::at(reading);
        if (!barrier) {
            return *where;
        }
        texts = installer_privacy_barrier::sentence(*barrier);
        detail = reading.words();
    } else {
        const auto refusal = std::get<real_destination::Refusal>(resolved);
        texts = real_destination::sentence(refusal);
        if (refusal == real_destination::Refusal::folderCannotBeEntered) {
            // Read from the recorded place: the real one could not be worked out.
            const auto bundle = recorded.lexically_normal();
            const auto folder = (bundle.has_filename() ? bundle : bundle.parent_path()).parent_path();
            detail = app_folder_kind::reading(folder.string(), app_folder_kind::facts(folder))
                         .words();
        }
    }
    fail(id, UpdateRunDiagnostic::Stage::install, texts.summary, texts.nextAction,
         std::move(detail), false);
    relaunchIfQuit(id);
    return std::nullopt;
}

}  // namespace quellmark
