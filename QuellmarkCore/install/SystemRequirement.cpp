#include "QuellmarkCore/install/SystemRequirement.hpp"

#include "QuellmarkCore/install/WorkingCopy.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <fmt/format.h>

namespace quellmark {

std::string SystemRequirement::versionString(const OperatingSystemVersion& version) {
    return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

std::string SystemRequirement::runningOS() {
    const auto version = MachineFacts::current()->operatingSystemVersion();
    return version ? versionString(*version) : std::string();
}

std::optional<std::string> SystemRequirement::minimum(const std::filesystem::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
    if (!info) {
        return std::nullopt;
    }
    const auto it = info->find("LSMinimumSystemVersion");
    if (it == info->end()) {
        return std::nullopt;
    }
    const auto* text = it->second.as<std::string>();
    if (text == nullptr) {
        return std::nullopt;
    }
    auto trimmed = unicode::trimWhitespace(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::string> SystemRequirement::refusal(
    const std::optional<std::string>& payloadMinimum,
    const std::optional<std::string>& installedMinimum, std::string_view running) {
    if (!payloadMinimum || payloadMinimum->empty() || running.empty()) {
        return std::nullopt;
    }
    if (!AppVersion::isComparable(*payloadMinimum) || !AppVersion::isComparable(running)) {
        return std::nullopt;
    }
    if (AppVersion::compare(running, *payloadMinimum) != ComparisonResult::ascending) {
        return std::nullopt;
    }
    if (!WorkingCopy::runs(installedMinimum, running)) {
        return std::nullopt;
    }
    return fmt::format(
        fmt::runtime(tr("this build needs macOS {} and this Mac runs {}, so it would not open")),
        *payloadMinimum, running);
}

}  // namespace quellmark
