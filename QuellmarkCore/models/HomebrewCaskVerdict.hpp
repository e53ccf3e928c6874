#pragma once
// The stored outcome of matching an application to a Homebrew cask: the matched cask's token, or
// the code of the reason why no cask stands for it. Travels inside an offered update.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <variant>

#include "QuellmarkCore/models/CaskMatch.hpp"

namespace quellmark {

class HomebrewCaskVerdict {
  public:
    struct Cask {
        std::string token;
        friend bool operator==(const Cask&, const Cask&) = default;
    };
    struct Refused {
        std::string code;  // a refusal code of the cask match, or "index-unavailable"
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    using Value = std::variant<Cask, Refused>;

    /// What a refusal proves against Homebrew's own record of the application.
    struct Evidence {
        /// The application declares this release channel, and Homebrew publishes no live cask
        /// for it.
        struct UnpublishedChannel {
            std::string channel;
            friend bool operator==(const UnpublishedChannel&, const UnpublishedChannel&) = default;
        };
        using Value = std::variant<UnpublishedChannel>;
        Value value;
        friend bool operator==(const Evidence&, const Evidence&) = default;
    };

    /// An empty cask token; only so that decoding has a value to fill.
    HomebrewCaskVerdict() = default;
    HomebrewCaskVerdict(Value value) : value_(std::move(value)) {}
    /// The token of a match, else its refusal, else the refusal "no-candidate". The branch that
    /// matched is not kept.
    explicit HomebrewCaskVerdict(const CaskMatch& match);
    static HomebrewCaskVerdict cask(std::string token) {
        return HomebrewCaskVerdict(Value(Cask{std::move(token)}));
    }
    static HomebrewCaskVerdict refused(std::string code) {
        return HomebrewCaskVerdict(Value(Refused{std::move(code)}));
    }

    const Value& value() const noexcept { return value_; }

    /// What this refusal proves against Homebrew's record: the first known refusal prefix that
    /// begins the code decides, with the rest of the code as its detail. Nothing for a cask.
    std::optional<Evidence> evidenceAgainstTheRecord() const;

    friend bool operator==(const HomebrewCaskVerdict&, const HomebrewCaskVerdict&) = default;

  private:
    Value value_;
};

/// JSON: {"cask": {"_0": token}} or {"refused": {"_0": code}}. Reading ignores other keys and
/// throws JsonDecodeError when not exactly one of the two is present, or "_0" is not a text.
void to_json(nlohmann::json& j, const HomebrewCaskVerdict& verdict);
void from_json(const nlohmann::json& j, HomebrewCaskVerdict& verdict);

}  // namespace quellmark
