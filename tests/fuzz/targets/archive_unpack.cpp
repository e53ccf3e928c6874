// Archives from any download, unpacked in process. The first byte picks the format: 1 a tarball
// (compressed or not), anything else a zip archive. Whatever the archive holds, nothing lands
// outside the work folder (no entry beside it), and an unpacked payload holds no link that resolves
// outside it, no device, FIFO or socket, no set-id bit. An archive with an
// unsafe entry name is refused before anything is written. The unpacker fails only with its own
// failure.

#include "QuellmarkCore/downloads/ArchiveUnpacker.hpp"
#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace quellmark::fuzz {
namespace {

namespace fs = std::filesystem;

struct RoomyDiskSpace : DiskSpace {
    std::optional<std::int64_t> availableBytes(const fs::path&) const override {
        return std::int64_t{1} << 40;
    }
};

constexpr UnpackLimits kUnpackLimits{.maxEntries = 2'000, .maxBytes = 16 << 20};

bool unpackedIsWithin(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

void checkUnpackedTree(const fs::path& work) {
    const fs::path root = fs::canonical(work);
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat info {};
        check(::lstat(it->path().c_str(), &info) == 0, "an unpacked entry cannot be read");
        check(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode),
              "an unpacked device, FIFO or socket: " + it->path().string());
        check((info.st_mode & (S_ISUID | S_ISGID)) == 0,
              "an unpacked entry kept a set-id bit: " + it->path().string());
        if (S_ISLNK(info.st_mode)) {
            // Followed as the system would, through every link before it.
            const auto resolved = fs::weakly_canonical(it->path());
            check(resolved == root || unpackedIsWithin(resolved, root),
                  "an unpacked link resolves outside the work folder: " + it->path().string() +
                      " -> " + resolved.string());
        }
    }
}

}  // namespace

QUELLMARK_FUZZ_TARGET(archive_unpack) {
    if (data.empty()) {
        return;
    }
    const ArchiveFormat format = data[0] == 1 ? ArchiveFormat::tarball : ArchiveFormat::zip;
    const Bytes archive = data.subspan(1);
    // Not timed against the archive's size: unpacking takes time in proportion to what comes out
    // (bounded by the limits) and to the decompressor's set-up (a few bytes can ask for a large
    // dictionary), neither of which the archive's size bounds; libFuzzer's timeout catches a stall.
    {
        // The work folder has a sibling, so an entry written beside it would show.
        const auto parent = freshFolder("archive_unpack");
        const auto work = parent / "work";
        fs::create_directory(work);
        const auto file = writeScratch("archive_unpack.bin", archive);

        std::vector<std::string> names;
        bool readable = true;
        try {
            names = archive_unpacker::entryNames(file, format, {});
        } catch (const ExtractError&) {
            readable = false;
        }
        const bool unsafe =
            std::any_of(names.begin(), names.end(), archive_unpacker::isUnsafeEntryName);

        bool unpacked = false;
        try {
            archive_unpacker::unpack(file, format, work, {}, RoomyDiskSpace(), kUnpackLimits);
            unpacked = true;
        } catch (const ExtractError&) {
        } catch (const std::exception& error) {
            fail(std::string("unpacking threw another error: ") + error.what());
        }
        check(!(unpacked && unsafe), "an archive with an unsafe entry name was unpacked");
        check(!(unpacked && !readable), "an archive whose names cannot be listed was unpacked");
        if (unsafe && readable) {
            check(fs::is_empty(work), "an archive with an unsafe entry name wrote before refusing");
        }
        std::vector<fs::path> beside;
        for (const auto& entry : fs::directory_iterator(parent)) {
            beside.push_back(entry.path());
        }
        check(beside == std::vector<fs::path>{work}, "an entry landed beside the work folder");
        // A refused payload is the caller's to remove; one handed out must hold no way out.
        if (unpacked) {
            checkUnpackedTree(work);
        }
    }
}

}  // namespace quellmark::fuzz
