#pragma once
// The text `softwareupdate --list` prints, turned into `SystemUpdate` records: every "* Label:"
// line opens an entry, a following "Title:" line holds its fields ("Title: …, Version: …, Size:
// …KiB, Recommended: YES, Action: restart,"). Text it cannot use is skipped; nothing fails.
//
// The system's own labels hold spaces ("macOS Sonoma 14.5-23F79"), so a label is kept as long as
// it is one printable line (`isListableLabel`); a label reaches a command the person may copy and
// run as root only as one quoted shell word (`shellWord`). The stricter `isSafeLabel` (1 to 80 of
// ASCII letters, digits, "_", "-" and ".") is the rule for the security data's labels.
//
// Thread contract: pure functions; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/SystemUpdate.hpp"

namespace quellmark::SoftwareUpdateListParser {

/// How the tool says nothing is offered; the checker accepts a failed exit status with it.
inline constexpr std::string_view nothingAvailable = "No new software available";

/// The entries of `output` in order; `currentMajor` is the running macOS major version.
std::vector<SystemUpdate> parse(std::string_view output, int currentMajor);

/// 1 to 80 characters, each an ASCII letter or digit, "_", "-" or ".".
bool isSafeLabel(std::string_view label);
/// 1 to 200 bytes without a control character: one line that can be shown and quoted.
bool isListableLabel(std::string_view label);

/// The pieces of a field line, cut at each ", " that a capitalised field name and ":" follow.
std::vector<std::string> splitOnFieldBoundary(std::string_view line);
/// The fields of a line, key to value; the first of a repeated key wins.
std::map<std::string, std::string> fields(std::string_view line);
/// The label without a trailing "-build" (a last hyphen followed by text without spaces).
std::string titleFromLabel(std::string_view label);
/// A size such as "1048576KiB", "12 MB" or "512" in bytes; none when unreadable, 0 or too large.
std::optional<std::int64_t> bytes(std::string_view size);
/// The leading number of the first dotted number in `text` ("Sonoma 14.5" gives 14).
std::optional<int> firstMajor(std::string_view text);
SystemUpdate::Kind kind(std::string_view title, std::string_view label, std::string_view version,
                        int currentMajor);
SystemUpdate row(const std::string& label, const std::map<std::string, std::string>& fields,
                 int currentMajor);

}  // namespace quellmark::SoftwareUpdateListParser
