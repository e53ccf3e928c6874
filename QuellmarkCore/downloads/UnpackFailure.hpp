#pragma once
// What an unpack tool's failure text says went wrong, and the part of it worth showing.
//
// Thread contract: pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

enum class UnpackFailure {
    archive,         // the archive itself is damaged or unreadable (the default)
    diskFull,        // the volume ran out of space
    diskImageBusy,   // attaching the disk image failed for a passing reason
    refusedByMacOS,  // the system refused access
    mountRefused,    // the disk image holds nothing that can be mounted
};

namespace unpack_failure {

/// The class of a tool's failure text, first match: no space left, permission refused, a busy
/// attach, a refused mount, else `archive`.
UnpackFailure reading(std::string_view text);
/// The text without the disk image tool's deprecation warnings, trimmed; nothing when empty.
std::optional<std::string> detail(std::string_view text);
/// True when the text's first line begins "hdiutil attach " (exact case).
bool namesTheAttach(std::string_view text);

}  // namespace unpack_failure

}  // namespace quellmark
