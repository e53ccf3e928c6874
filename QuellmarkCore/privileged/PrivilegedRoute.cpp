#include "QuellmarkCore/privileged/PrivilegedRoute.hpp"

#include <array>

#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

namespace privileged_route {

std::string_view rawValue(PrivilegedRoute route) noexcept {
    return route == PrivilegedRoute::installer ? "installer" : "passwordPrompt";
}

std::optional<PrivilegedRoute> fromRawValue(std::string_view raw) noexcept {
    constexpr std::array routes = {PrivilegedRoute::installer, PrivilegedRoute::passwordPrompt};
    return wire_text::caseNamed(raw, routes, [](PrivilegedRoute r) { return rawValue(r); });
}

}  // namespace privileged_route

namespace installer_silence {

std::string_view rawValue(InstallerSilence silence) noexcept {
    switch (silence) {
        case InstallerSilence::probeUnanswered:
            return "probeUnanswered";
        case InstallerSilence::interrupted:
            return "interrupted";
        case InstallerSilence::batchUnanswered:
            return "batchUnanswered";
    }
    return {};
}

std::optional<InstallerSilence> fromRawValue(std::string_view raw) noexcept {
    constexpr std::array silences = {InstallerSilence::probeUnanswered,
                                     InstallerSilence::interrupted,
                                     InstallerSilence::batchUnanswered};
    return wire_text::caseNamed(raw, silences, [](InstallerSilence s) { return rawValue(s); });
}

std::string_view detail(InstallerSilence silence) noexcept {
    switch (silence) {
        case InstallerSilence::probeUnanswered:
            return "Quellmark's installer did not answer within 10 seconds, so the update was "
                   "never sent to it";
        case InstallerSilence::interrupted:
            return "the connection to Quellmark's installer was interrupted during the update";
        case InstallerSilence::batchUnanswered:
            return "Quellmark's installer took the update and did not answer in the time allowed "
                   "for it";
    }
    return {};
}

}  // namespace installer_silence

void to_json(nlohmann::json& j, const PrivilegedRoute& route) {
    j = std::string(privileged_route::rawValue(route));
}

void from_json(const nlohmann::json& j, PrivilegedRoute& route) {
    const auto raw = j.is_string() ? privileged_route::fromRawValue(j.get_ref<const std::string&>())
                                   : std::nullopt;
    if (!raw) {
        throw JsonDecodeError({}, "The value is not a privileged route.");
    }
    route = *raw;
}

}  // namespace quellmark
