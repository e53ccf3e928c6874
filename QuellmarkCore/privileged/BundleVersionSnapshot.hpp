#pragma once
// The version an application bundle reports (its marketing version and its build), as root checks
// it against what the application saw, and the rule that refuses putting an older copy in place.
//
// Thread contract: plain values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace quellmark {

struct BundleVersionSnapshot {
    /// CFBundleShortVersionString; may be empty.
    std::string marketing;
    /// CFBundleVersion; may be empty.
    std::string build;

    friend bool operator==(const BundleVersionSnapshot&, const BundleVersionSnapshot&) = default;
};

/// JSON: {"marketing": text, "build": text}; both keys required (JsonDecodeError otherwise).
void to_json(nlohmann::json& j, const BundleVersionSnapshot& snapshot);
void from_json(const nlohmann::json& j, BundleVersionSnapshot& snapshot);

class PayloadVersionPolicy {
  public:
    PayloadVersionPolicy() = delete;

    /// The sentence refusing an incoming copy older than the installed one, by marketing version
    /// and, when those are the same, by build; nothing when it is not older or the versions
    /// cannot be compared. This is the plain order the swap wire asks for (no feed build order).
    static std::optional<std::string> refusal(const BundleVersionSnapshot& incoming,
                                              const BundleVersionSnapshot& installed);
};

}  // namespace quellmark
