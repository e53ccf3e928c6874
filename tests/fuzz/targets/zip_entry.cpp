// Entries of zip archives from any download: an entry comes back only within the size limit, and
// nothing throws.

#include "QuellmarkCore/models/ZipEntry.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(zip_entry) {
    constexpr std::size_t kLimit = 64 * 1024;
    withinLinearTime(data.size(), [&] {
        const auto path = writeScratch("archive.zip", data);
        for (const std::string_view name : {"Contents/Info.plist", "a", "a/b.txt"}) {
            std::optional<std::vector<std::uint8_t>> entry;
            try {
                entry = ZipEntry::read(name, path, kLimit);
            } catch (const std::exception& error) {
                fail(std::string("reading an entry threw: ") + error.what());
            }
            check(!entry || entry->size() <= kLimit, "an entry beyond the limit");
        }
    });
}

}  // namespace quellmark::fuzz
