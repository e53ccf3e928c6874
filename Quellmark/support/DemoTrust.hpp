#pragma once
// A demonstration tree's request to be trusted. The demo program serves its feeds and archives
// over loopback HTTPS under a certificate authority of its own; the program trusts that authority
// only when asked by name ("QUELLMARK_DEMO_CA") and only while "QUELLMARK_ROOT" points it at a
// machine tree of its own, so an ordinary launch never trusts more than the system's authorities.
//
// Thread contract: pure over the variable look-up it is given; any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "QuellmarkCore/environment/AppEnvironment.hpp"

namespace quellmark::demo_trust {

inline constexpr const char* kAuthorityVariable = "QUELLMARK_DEMO_CA";

/// Reads one environment variable; absent when unset.
using Variables = std::function<std::optional<std::string>(const char* name)>;

/// The process environment.
Variables processEnvironment();

struct DemoTree {
    std::filesystem::path root;
    std::filesystem::path authority;
};

/// The demonstration tree, when both variables are set to absolute paths and the authority is a
/// regular file; otherwise none (a half-set pair is ignored and logged).
std::optional<DemoTree> read(const Variables& variables);

/// The environment's configuration for a demonstration: a session of its own that adds the
/// demo's authority to the system's.
AppEnvironment::Configuration configuration(const DemoTree& tree);

/// The one line the main window shows while running on the demonstration tree.
std::string notice(const DemoTree& tree);

}  // namespace quellmark::demo_trust
