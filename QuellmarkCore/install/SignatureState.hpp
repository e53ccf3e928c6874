#pragma once
// The code-signature state of an installed bundle: validly signed (with the team identifier when
// the signature names one), unsigned, carrying a signature that does not check out, or unknown:
// the verifier gave no answer (absent, failed to run, timed out, answered in a form not read).
// An unknown state keeps the team the embedded signature names, read from the file itself, as
// the only developer fact left to compare.
// Thread contract: a plain value; any thread.

#include <optional>
#include <string>
#include <variant>

namespace quellmark {

struct SignatureState {
    struct Valid {
        std::optional<std::string> teamID;
        friend bool operator==(const Valid&, const Valid&) = default;
    };
    struct Unsigned {
        friend bool operator==(const Unsigned&, const Unsigned&) = default;
    };
    struct Invalid {
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct Unknown {
        /// The team of an intact embedded signature (`StaticCodeSignatureReader`); nothing when
        /// the executable is unsigned, unreadable or its signature does not hold together.
        std::optional<std::string> staticTeam;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    std::variant<Valid, Unsigned, Invalid, Unknown> value = Unsigned{};

    /// The team a replacement or an unproven download must share: a valid signature's team, or
    /// the embedded signature's team of an unknown state; nothing otherwise.
    std::optional<std::string> continuityTeam() const {
        if (const auto* valid = std::get_if<Valid>(&value)) {
            return valid->teamID;
        }
        if (const auto* unknown = std::get_if<Unknown>(&value)) {
            return unknown->staticTeam;
        }
        return std::nullopt;
    }

    friend bool operator==(const SignatureState&, const SignatureState&) = default;
};

}  // namespace quellmark
