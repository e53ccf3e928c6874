#pragma once
// What Microsoft AutoUpdate currently offers, as its command-line listing names it.
// Thread contract: plain values; any thread.

#include <optional>
#include <string>

namespace quellmark {

struct MicrosoftOffer {
    std::string applicationID;
    std::optional<std::string> updateVersion;
    friend bool operator==(const MicrosoftOffer&, const MicrosoftOffer&) = default;
};

}  // namespace quellmark
