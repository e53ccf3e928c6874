#include "QuellmarkCore/models/SystemUpdate.hpp"

#include <array>
#include <utility>

namespace quellmark {

namespace {

constexpr std::array<std::pair<SystemUpdate::Kind, std::string_view>, 6> kSystemUpdateKindNames{{
    {SystemUpdate::Kind::macOSUpdate, "macOSUpdate"},
    {SystemUpdate::Kind::securityResponse, "securityResponse"},
    {SystemUpdate::Kind::majorUpgrade, "majorUpgrade"},
    {SystemUpdate::Kind::commandLineTools, "commandLineTools"},
    {SystemUpdate::Kind::safari, "safari"},
    {SystemUpdate::Kind::other, "other"},
}};

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// "14", "14.5", "14.5.1 (a)", "14.5(a)": dotted numbers, then an optional space and one
// lower-case letter in parentheses.
bool isPlainSystemVersion(std::string_view text) {
    std::size_t at = 0;
    const auto number = [&] {
        const std::size_t start = at;
        while (at < text.size() && isAsciiDigit(text[at]))
            ++at;
        return at > start;
    };
    if (!number())
        return false;
    while (at < text.size() && text[at] == '.') {
        ++at;
        if (!number())
            return false;
    }
    if (at == text.size())
        return true;
    if (text[at] == ' ')
        ++at;
    return text.size() - at == 3 && text[at] == '(' && text[at + 1] >= 'a' && text[at + 1] <= 'z' &&
           text[at + 2] == ')';
}

}  // namespace

const RunningMacOS& RunningMacOS::current() {
    static const RunningMacOS running = [] {
        const auto version = MachineFacts::current()->operatingSystemVersion();
        return version ? RunningMacOS(*version) : RunningMacOS();
    }();
    return running;
}

std::string RunningMacOS::version() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (patch != 0)
        text += "." + std::to_string(patch);
    return text;
}

std::string SystemUpdate::displayTitle() const {
    if (!version.empty() && title.find(version) == std::string::npos)
        return title + " " + version;
    return title;
}

SystemUpdate::VersionLine SystemUpdate::versionLine(std::string_view installed) const {
    if (version.empty())
        return VersionLine::nothing();
    const bool isMacOS =
        kind == Kind::macOSUpdate || kind == Kind::securityResponse || kind == Kind::majorUpgrade;
    if (!isMacOS || installed.empty() || installed == version)
        return VersionLine::showing(version);
    if (isPlainSystemVersion(version))
        return VersionLine::changing(std::string(installed), version);
    return VersionLine::showing(version);
}

std::string_view rawValue(SystemUpdate::Kind kind) {
    for (const auto& [each, name] : kSystemUpdateKindNames) {
        if (each == kind)
            return name;
    }
    return "other";
}

std::optional<SystemUpdate::Kind> systemUpdateKindFromRawValue(std::string_view text) {
    for (const auto& [kind, name] : kSystemUpdateKindNames) {
        if (name == text)
            return kind;
    }
    return std::nullopt;
}

}  // namespace quellmark
