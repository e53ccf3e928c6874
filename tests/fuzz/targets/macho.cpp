// Mach-O executables and their strings from any bundle: the slice table, each image's header and
// load commands and sections, the C strings and the searched strings. Everything claimed lies
// within the file, strings are well-formed and not empty, and nothing throws but a failed read.

#include "QuellmarkCore/models/MachOCStrings.hpp"
#include "QuellmarkCore/platform/MachOFile.hpp"
#include "QuellmarkCore/platform/ExecutableStrings.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(macho) {
    withinLinearTime(data.size(), [&] {
        if (const auto sections = MachOCStrings::sections(data)) {
            for (const auto& slice : *sections) {
                for (const auto& string : slice) {
                    check(!string.empty(), "an empty C string");
                    check(unicode::isValidUtf8(string), "a C string that is not UTF-8");
                }
            }
        }
        const auto path = writeScratch("executable", data);
        const macho::Limits limits;
        if (auto file = macho::MachOFile::open(path)) {
            if (const auto table = file->slices(limits)) {
                check(!table->isFat || table->slices.size() <= limits.maxFatArchitectures,
                      "more architectures than the limit");
                for (const auto& slice : table->slices) {
                    check(macho::fitsWithin(slice.offset, slice.size, file->size()),
                          "a slice beyond the file");
                    const auto image = file->image(slice, limits);
                    if (!image) {
                        continue;
                    }
                    check(image->commandTable.size() <= limits.maxLoadCommandBytes,
                          "a load-command table beyond the limit");
                    if (const auto commands = image->loadCommands()) {
                        for (const auto& command : *commands) {
                            check(macho::fitsWithin(command.offsetInTable, command.size,
                                                    image->commandTable.size()),
                                  "a load command beyond its table");
                        }
                    }
                    image->sections();
                }
            }
        }
        const auto strings = ExecutableStrings::read(path, macho::kCpuTypeArm64);
        for (const auto& run : strings.addressRuns) {
            check(unicode::isValidUtf8(run), "an address run that is not UTF-8");
        }
    });
}

}  // namespace quellmark::fuzz
