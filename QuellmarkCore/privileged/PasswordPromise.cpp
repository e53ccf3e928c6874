#include "QuellmarkCore/privileged/PasswordPromise.hpp"

namespace quellmark {

std::string_view rawValue(InstallerHearing hearing) noexcept {
    switch (hearing) {
    case InstallerHearing::notAsked:
        return "notAsked";
    case InstallerHearing::answered:
        return "answered";
    case InstallerHearing::answeredAsOlderBuild:
        return "answeredAsOlderBuild";
    case InstallerHearing::didNotAnswer:
        return "didNotAnswer";
    }
    return "notAsked";
}

std::optional<InstallerHearing> installerHearingFromRawValue(std::string_view text) noexcept {
    for (const auto hearing : {InstallerHearing::notAsked, InstallerHearing::answered,
                               InstallerHearing::answeredAsOlderBuild,
                               InstallerHearing::didNotAnswer}) {
        if (rawValue(hearing) == text) {
            return hearing;
        }
    }
    return std::nullopt;
}

PasswordPromise PasswordPromise::current(bool helperReady, InstallerHearing heard) {
    if (!helperReady) {
        return asks();
    }
    if (heard == InstallerHearing::answered) {
        return noPassword();
    }
    return mayAsk(heard);
}

std::optional<std::string> PasswordPromise::reason() const {
    if (kind != Kind::mayAsk) {
        return std::nullopt;
    }
    switch (hearing) {
    case InstallerHearing::notAsked:
        return "Quellmark may ask for your administrator password: its installer has not "
               "answered since Quellmark started.";
    case InstallerHearing::answeredAsOlderBuild:
        return "Quellmark may ask for your administrator password: its installer is still the "
               "one from an earlier version of Quellmark.";
    case InstallerHearing::didNotAnswer:
    case InstallerHearing::answered:
        return "Quellmark may ask for your administrator password: its installer did not answer "
               "the last time Quellmark asked.";
    }
    return std::nullopt;
}

}  // namespace quellmark
