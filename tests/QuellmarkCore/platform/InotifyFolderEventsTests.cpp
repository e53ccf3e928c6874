#include "QuellmarkCore/platform/InotifyFolderEvents.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>

namespace quellmark {
namespace {

namespace f = folder_event_flags;

TEST(InotifyFolderEvents, TranslatesRecordsIntoEventFlags) {
    struct Row {
        const char* name;
        std::uint32_t mask;
        std::uint32_t kind;
        std::uint32_t expected;
    };
    const Row rows[] = {
        {"created folder", IN_CREATE | IN_ISDIR, f::itemIsDir, f::itemCreated | f::itemIsDir},
        {"deleted file", IN_DELETE, f::itemIsFile, f::itemRemoved | f::itemIsFile},
        {"moved away", IN_MOVED_FROM, f::itemIsFile, f::itemRenamed | f::itemIsFile},
        {"moved in", IN_MOVED_TO, f::itemIsSymlink, f::itemRenamed | f::itemIsSymlink},
        {"written", IN_MODIFY, f::itemIsFile, f::itemModified | f::itemIsFile},
        {"closed after writing", IN_CLOSE_WRITE, f::itemIsFile, f::itemModified | f::itemIsFile},
        {"attributes", IN_ATTRIB, f::itemIsFile, f::itemInodeMetaMod | f::itemIsFile},
        {"queue overflow", IN_Q_OVERFLOW, 0, f::mustScanSubDirs | f::kernelDropped},
        {"watched folder unmounted", IN_UNMOUNT, 0, f::unmount},
        {"watched folder deleted", IN_DELETE_SELF, 0, f::rootChanged},
        {"watched folder moved", IN_MOVE_SELF, 0, f::rootChanged},
        {"only opened", IN_OPEN, f::itemIsFile, 0},
        {"watch removed", IN_IGNORED, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(InotifyFolderEvents::flagsFor(row.mask, row.kind), row.expected) << row.name;
    }
}

}  // namespace
}  // namespace quellmark
