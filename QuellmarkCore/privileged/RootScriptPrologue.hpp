#pragma once
// The fixed text every root shell script begins with, and the table of the tools and system
// places root scripts name.
//
// The prologue sweeps stale work folders, defines the transaction journal and the `qmj_`
// functions the swap and restore blocks call, settles the journals of shells that died, and
// traps this shell's exit so its own journals are settled however it ends. It writes nothing to
// standard output itself.
//
// Every tool and system place the text names comes from `root_script::places`, written under a
// platform root given by the caller ("/" on a Mac), so a sandbox folder can stand in for the
// machine. The same root always gives the same bytes: the text is part of the script identity.
//
// Thread contract: pure functions; any thread.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellmark::root_script {

/// Every absolute macOS path a root script may name: the tools it runs and the places it
/// touches. The prologue names no other path.
std::span<const std::string_view> places();

/// `macPath` (one of `places()`, or a path inside one of the places) under `platformRoot`.
std::filesystem::path placeUnder(const std::filesystem::path& platformRoot,
                                 std::string_view macPath);

/// The transaction journal folder under `platformRoot`: "/private/var/db/<maker prefix>
/// .transactions".
std::filesystem::path journalFolder(const std::filesystem::path& platformRoot);

/// The prologue, its tools and places under `platformRoot`; starts with "#!/bin/sh".
std::string prologue(const std::filesystem::path& platformRoot);

/// Texts joined into a root script in place of "@@<name>@@".
using Words = std::map<std::string, std::string, std::less<>>;

/// `shellText` with every "@@<name>@@" replaced: a name of `words` by its text as given, "journal"
/// by the journal folder and a path of `places()` by that place under `platformRoot`, each as one
/// shell word; "step" by the step line's token. Any other name is a programming error
/// (`std::logic_error`).
std::string render(const std::filesystem::path& platformRoot, std::string_view shellText,
                   const Words& words);

/// The refusal a `qmj_record` exit status names (11 to 18); any other failing status is "the
/// journal was not recorded". Each text is one of `PrivilegedSwap::journalRefusals()`.
std::string_view journalRefusal(int status) noexcept;

}  // namespace quellmark::root_script
