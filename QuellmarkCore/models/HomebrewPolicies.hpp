#pragma once
// Small Homebrew run facts that the preferences and the runs share: how a package is updated, and
// why a run could not use an administrator password.
// Thread contract: plain values; any thread.

namespace quellmark {

/// How one package is updated: on the person's say-so, unattended, or not at all.
enum class HomebrewPackagePolicy { ask, automatic, hold };

/// Why a Homebrew run could not use an administrator password.
struct HomebrewPrivilegeFailure {
    enum class Kind { passwordUnavailable, passwordCancelled, passwordRefused };
};

}  // namespace quellmark
