#pragma once
// The code-signature state of an installed bundle: validly signed (with the team identifier when
// the signature names one), unsigned, or carrying a signature that does not check out.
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
    std::variant<Valid, Unsigned, Invalid> value = Unsigned{};

    friend bool operator==(const SignatureState&, const SignatureState&) = default;
};

}  // namespace quellmark
