#pragma once
// The smallest form of a release read from an appcast: its version and its build. Kept when a
// beta release is offered in place of a stable one that was held back.
//
// A plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace quellmark {

struct RemoteRelease;

struct AppcastRelease {
    std::string version;
    std::string build;

    /// The release record it stands for: this version and build, not self-updating, its build in
    /// appcast order, and nothing else known.
    RemoteRelease release() const;

    friend bool operator==(const AppcastRelease&, const AppcastRelease&) = default;
};

/// JSON: {"version": text, "build": text}, both always written and both required when read
/// (a missing key or a value that is not text throws JsonDecodeError).
void to_json(nlohmann::json& j, const AppcastRelease& release);
void from_json(const nlohmann::json& j, AppcastRelease& release);

}  // namespace quellmark
