#pragma once
// The C string literals (the `__TEXT,__cstring` section) of a Mach-O executable or library found
// inside another application's bundle, slice by slice: the Mozilla channel reader looks for the
// update channel compiled into a ChannelPrefs framework this way.
//
// The file is untrusted. Only 64-bit little-endian images are read, alone or as the slices of a
// universal file (32- or 64-bit slice table, at most 20 slices); any other slice makes the whole
// answer none. Every count, offset and size is checked with overflow-safe 64-bit arithmetic
// before use: at most 4,096 load commands, all inside the stated load-command area; a string
// section of at most 65,536 bytes inside its slice. Nothing is logged or thrown.
//
// Thread contract: pure functions over the bytes given; any thread, at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quellmark {

class MachOCStrings {
  public:
    MachOCStrings() = delete;

    /// One list per slice, in slice order, each the slice's C strings in file order (empty
    /// strings dropped, ill-formed UTF-8 repaired). A thin file has one slice. nullopt when the
    /// file or any slice is malformed or has no `__TEXT,__cstring` section.
    static std::optional<std::vector<std::vector<std::string>>> sections(
        std::span<const std::uint8_t> bytes);
};

}  // namespace quellmark
