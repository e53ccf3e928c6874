#include "QuellmarkCore/install/SystemRequirement.hpp"

#include <fmt/format.h>

namespace quellmark {

std::string SystemRequirement::versionString(const OperatingSystemVersion& version) {
    return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

std::string SystemRequirement::runningOS() {
    const auto version = MachineFacts::current()->operatingSystemVersion();
    return version ? versionString(*version) : std::string();
}

}  // namespace quellmark
