#pragma once
// The fuzzing entry points of the parsers of outside data. Each target is one function over a
// byte string, registered by name; libFuzzer drives one target per program (scripts/fuzz), and
// the replay test runs every target over its seed corpus and the inputs fuzzing found.
//
// A target checks what its type promises (a round trip where the type stores what it read, the
// bounds a reader claims) and reports a broken promise with `fail`; crashes and leaks are the
// sanitizers' to report.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark::fuzz {

using Bytes = std::span<const std::uint8_t>;
using Target = void (*)(Bytes);

/// Every registered target by name.
const std::map<std::string, Target, std::less<>>& targets();

struct Registration {
    Registration(const char* name, Target target);
};

/// How a broken promise is reported: libFuzzer wants an abort, the replay test an exception.
enum class Mode { fuzzing, replay };
void setMode(Mode mode);

/// A broken promise: thrown in replay mode.
struct Failure {
    std::string what;
};

[[noreturn]] void fail(std::string_view what);
inline void check(bool holds, std::string_view what) {
    if (!holds) {
        fail(what);
    }
}

std::string_view text(Bytes bytes);

/// Runs `work`; while fuzzing, fails when it took more processor time than a generous linear
/// budget for `size` bytes (a parser that grows faster than its input shows up as a slow unit
/// long before it is one). An overrun is timed again, and only three in a row fail, so a stall
/// of a loaded machine is not taken for a finding. Replay never times: tests carry no
/// wall-clock bounds.
void withinLinearTime(std::size_t size, const std::function<void()>& work);

/// A private folder of this process for targets whose reader takes a file.
const std::filesystem::path& scratch();
/// An empty folder `name` in the scratch folder (emptied again on every call).
std::filesystem::path freshFolder(std::string_view name);
/// Writes `bytes` to `name` in the scratch folder and returns its path.
std::filesystem::path writeScratch(std::string_view name, Bytes bytes);

/// A URL's own text parses again to the same URL: what a Url holds can be stored and read back.
void checkStable(const Url& url);
inline void checkStable(const std::optional<Url>& url) {
    if (url) {
        checkStable(*url);
    }
}

}  // namespace quellmark::fuzz

#define QUELLMARK_FUZZ_TARGET(name)                                                     \
    static void quellmarkFuzz_##name(::quellmark::fuzz::Bytes data);                    \
    static const ::quellmark::fuzz::Registration quellmarkFuzzRegistration_##name(      \
        #name, quellmarkFuzz_##name);                                                   \
    static void quellmarkFuzz_##name(::quellmark::fuzz::Bytes data)
