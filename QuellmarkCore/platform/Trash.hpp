#pragma once
// Moving items to the user's Trash, the desktop's own (the freedesktop.org Trash): the item goes
// to "<trash>/files/<name>" and a "<trash>/info/<name>.trashinfo" beside it records where it came
// from and when, so the desktop's file manager can put it back. Nothing is ever deleted.
//
// The home Trash is "$XDG_DATA_HOME/Trash" (default ~/.local/share/Trash). A name already taken
// in the Trash gets " 2", " 3", … before its extension; the info file is created exclusively
// first, so two programs trashing the same name at once never take the same slot. An item on
// another file system than the home Trash is refused (it would have to be copied, and a
// half-finished copy is worse than a clear refusal).
//
// Callers receive a `TrashFunction`, so tests hand them a Trash in a temporary folder or one that
// fails on demand.
//
// Thread contract: `FreedesktopTrash` is immutable; `trashItem` may run on several threads at
// once (the exclusive info file settles who gets a name).

#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quellmark {

enum class TrashErrorKind {
    missing,       // nothing at the path
    notTrashable,  // the Trash itself, or a folder holding it
    otherVolume,   // on another file system than the Trash
    failed,        // the Trash could not be made or the move failed
};
using TrashError = KindedError<TrashErrorKind>;

/// Moves one item to the Trash and answers where it lies now; throws `TrashError`.
using TrashFunction = std::function<std::filesystem::path(const std::filesystem::path&)>;

class FreedesktopTrash {
  public:
    explicit FreedesktopTrash(std::filesystem::path trashFolder = homeTrash(),
                              std::shared_ptr<Clock> clock = Clock::system());

    /// "$XDG_DATA_HOME/Trash", read from the environment at each call.
    static std::filesystem::path homeTrash();

    /// Moves the item (a link itself, never what it points to) into the Trash and writes its
    /// info file. Returns the item's new path.
    std::filesystem::path trashItem(const std::filesystem::path& item) const;

    /// This Trash as the function callers take.
    TrashFunction function() const;

    /// The info file's "Path=" value: each byte outside the unreserved characters and "/"
    /// written as "%XX".
    static std::string encodedPath(const std::filesystem::path& path);

  private:
    std::filesystem::path folder_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace quellmark
