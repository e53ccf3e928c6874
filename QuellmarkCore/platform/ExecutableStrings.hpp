#pragma once
// The web addresses, key neighbours and template markers found in an executable's string
// sections.
//
// Some applications name their update feed only inside their program: a feed address with no
// Info.plist entry, or an updater endpoint and its public key compiled in. `read` looks at the
// string sections ("__TEXT,__cstring", "__TEXT,__const", "__DATA_CONST,__const") of one
// architecture of a 64-bit Mach-O file (thin or fat), splits them into runs of printable bytes,
// and keeps:
//   - addressRuns: every run of 12 to 65,536 bytes holding "https://", in file order;
//   - paddedKeyRuns: for a run that begins with the Base64 opening of a minisign public-key file
//     and follows a chain of address runs with only NUL bytes (at most 15) between them, the
//     chain followed by that opening;
//   - markers: which of "{{target}}" and "{{arch}}" occur.
// Reads are bounded (1 MiB of load commands, 64 MiB of section data in 1 MiB chunks). Anything that
// is not such a file, or is malformed or cut short, gives `nothing()`.
//
// Answers are remembered per file version (path, size, modification time, processor type), so an
// unchanged executable is read once per run; the memo is emptied whole when it would pass 4,096
// entries. Read errors are not remembered, so the next call tries again.
//
// Thread contract: `read` may be called from any thread at once. The memo's mutex is held only for
// the look-up and the store, never while the file is read; two callers may scan the same file at
// once and the later store wins.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct ExecutableStrings {
    std::vector<std::string> addressRuns;
    std::vector<std::string> paddedKeyRuns;
    std::set<std::string> markers;

    friend bool operator==(const ExecutableStrings&, const ExecutableStrings&) = default;

    /// All three empty: the answer for anything that cannot be read.
    static ExecutableStrings nothing() { return {}; }
    /// "segment,section" names searched.
    static const std::set<std::string, std::less<>>& stringSections();
    /// The template words of an updater endpoint, in this order.
    static constexpr std::string_view kTargetMarker = "{{target}}";
    static constexpr std::string_view kArchMarker = "{{arch}}";
    /// Base64 of "untrusted comment:", how a Base64-encoded minisign key file begins.
    static constexpr std::string_view kPublicKeyMarker = "dW50cnVzdGVkIGNvbW1lbnQ6";

    /// The strings of the executable at `path` for the Mach-O processor type `cpu` (the matching
    /// slice of a fat file, else its first). Never fails.
    static ExecutableStrings read(const std::filesystem::path& path, std::int32_t cpu);
};

}  // namespace quellmark
