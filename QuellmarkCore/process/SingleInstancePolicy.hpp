#pragma once
// Which of two running copies of the application gives way. Pure; any thread.
//
// Copies at different paths: the newer build stays (equal builds: this copy yields); when either
// build is unknown both carry on. The same copy launched twice: the newer process stays.

#include "QuellmarkCore/support/ComparisonResult.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark::SingleInstancePolicy {

struct Instance {
    /// File-system path of the copy's application bundle.
    std::string path;
    /// The copy's build version; absent when unreadable.
    std::optional<std::string> build;
    /// When the copy was launched; absent when unknown.
    std::optional<std::chrono::system_clock::time_point> launched;

    friend bool operator==(const Instance&, const Instance&) = default;
};

enum class Verdict {
    terminateOther,  ///< this copy stays and asks the other to quit
    yieldToOther,    ///< this copy brings the other to the front and quits
    carryOn,         ///< both go on running
};

/// Compares two build texts by the application's version rules.
using BuildComparison = std::function<ComparisonResult(std::string_view, std::string_view)>;

Verdict verdict(const Instance& mine, const Instance& other, const BuildComparison& compare);

}  // namespace quellmark::SingleInstancePolicy
