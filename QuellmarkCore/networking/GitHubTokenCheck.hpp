#pragma once
// The outcome of asking GitHub whether a token works, and of saving one.

#include <cstdint>

namespace quellmark {

struct GitHubTokenCheck {
    enum class Outcome {
        accepted,     // GitHub accepted the token; its core budget per hour and what is left
        refused,      // GitHub did not accept it, or it was malformed and never sent
        unreachable,  // no usable answer came from GitHub (a rate-limited answer included)
        notKept,      // GitHub accepted it but the keychain would not store it
    };

    Outcome outcome = Outcome::unreachable;
    std::int64_t limit = 0;      // accepted only
    std::int64_t remaining = 0;  // accepted only

    static GitHubTokenCheck accepted(std::int64_t limit, std::int64_t remaining) {
        return {Outcome::accepted, limit, remaining};
    }
    static GitHubTokenCheck refused() { return {Outcome::refused, 0, 0}; }
    static GitHubTokenCheck unreachable() { return {Outcome::unreachable, 0, 0}; }
    static GitHubTokenCheck notKept() { return {Outcome::notKept, 0, 0}; }

    friend bool operator==(const GitHubTokenCheck& a, const GitHubTokenCheck& b) {
        if (a.outcome != b.outcome)
            return false;
        return a.outcome != Outcome::accepted || (a.limit == b.limit && a.remaining == b.remaining);
    }
};

}  // namespace quellmark
