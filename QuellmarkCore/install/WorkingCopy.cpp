#include "QuellmarkCore/install/WorkingCopy.hpp"

#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

bool WorkingCopy::runs(const std::filesystem::path& bundle, std::int32_t running,
                       std::string_view runningOS) {
    if (!runs(PayloadArchitecture::slices(bundle), running)) {
        return false;
    }
    return runs(SystemRequirement::minimum(bundle), runningOS);
}

bool WorkingCopy::runs(const std::optional<PayloadArchitecture::CpuTypes>& architectures,
                       std::int32_t running) {
    if (!architectures || architectures->empty() || architectures->contains(running)) {
        return true;
    }
    return running == PayloadArchitecture::arm64 &&
           architectures->contains(PayloadArchitecture::x86_64);
}

bool WorkingCopy::runs(const std::optional<std::string>& minimumMacOS,
                       std::string_view runningOS) {
    if (!minimumMacOS || minimumMacOS->empty() || runningOS.empty() ||
        !AppVersion::isComparable(*minimumMacOS) || !AppVersion::isComparable(runningOS)) {
        return true;
    }
    return AppVersion::compare(runningOS, *minimumMacOS) != ComparisonResult::ascending;
}

bool WorkingCopy::takesAwayAWorkingApp(bool installedRuns, bool newVersionRuns) {
    return installedRuns && !newVersionRuns;
}

std::string WorkingCopy::rowSentence() {
    return tr("Neither version runs on this Mac, so this update changes nothing here");
}

}  // namespace quellmark
