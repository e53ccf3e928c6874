#include "QuellmarkCore/privileged/RootStep.hpp"

#include <algorithm>
#include <cmath>

#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"
#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace {

struct StepFacts {
    std::string_view raw;
    double baseSeconds;
    double secondsPerGigabyte;
    std::string_view sentenceStart;
};

const StepFacts& factsOf(RootStep step) {
    static const std::array<StepFacts, 9> facts{{
        {"copy-archive", 120, 90, "Copying the download as an administrator took longer than "},
        {"verify-archive", 120, 90,
         "Checking the download's checksum as an administrator took longer than "},
        {"open-archive", 120, 180, "Unpacking the download as an administrator took longer than "},
        {"verify-payload", 240, 180,
         "Checking the download's signature and Gatekeeper as an administrator took longer than "},
        {"verify-identity", 120, 90,
         "Checking who signed the download as an administrator took longer than "},
        {"stage-payload", 120, 90,
         "Copying the new version into place as an administrator took longer than "},
        {"verify-stage", 360, 270,
         "Checking the new version's code signature as an administrator took longer than "},
        {"version-and-journal", 360, 270, "Recording the swap before it happens took longer than "},
        {"check-package", 240, 180,
         "Checking the package installer as an administrator took longer than "},
    }};
    return facts[static_cast<std::size_t>(step)];
}

constexpr double kBatchReplyMargin = 600;
constexpr double kBatchReplyFloor = 3600;
constexpr double kUnsizedPackageSeconds = 240;

}  // namespace

namespace root_step {

std::string_view rawValue(RootStep step) noexcept { return factsOf(step).raw; }

std::optional<RootStep> fromRawValue(std::string_view raw) noexcept {
    return wire_text::caseNamed(raw, allCases, [](RootStep step) { return rawValue(step); });
}

double seconds(RootStep step, std::int64_t bytes) noexcept {
    const auto& facts = factsOf(step);
    const double counted = static_cast<double>(std::max<std::int64_t>(bytes, 0));
    return facts.baseSeconds + counted * facts.secondsPerGigabyte / 1'000'000'000.0;
}

std::string sentence(RootStep step, double limit) {
    return tr(factsOf(step).sentenceStart) + CommandExecutionError::minutes(limit) +
           tr(", so Quellmark stopped the update");
}

std::string nextAction() {
    return tr("The installed app was left as it was. Try again, or install this update by hand "
              "from the developer");
}

std::int64_t replyWaitSeconds(const std::vector<PrivilegedSwapWire>& requests) {
    double sum = 0;
    for (const auto& request : requests) {
        if (const auto* swap = std::get_if<PrivilegedSwapWire::Swap>(&request.request)) {
            const std::int64_t bytes = swap->payloadBytes.value_or(0);
            for (const auto step : allCases) {
                if (step != RootStep::checkPackage) {
                    sum += seconds(step, bytes);
                }
            }
        } else {
            const auto& package = std::get<PrivilegedSwapWire::Package>(request.request);
            sum += package.payloadBytes ? seconds(RootStep::checkPackage, *package.payloadBytes)
                                        : kUnsizedPackageSeconds;
        }
    }
    return static_cast<std::int64_t>(std::ceil(std::max(sum + kBatchReplyMargin, kBatchReplyFloor)));
}

}  // namespace root_step

std::optional<RootStepLine> RootStepLine::parse(std::string_view line) {
    if (line.size() <= token.size() || !line.starts_with(token) || line[token.size()] != ' ') {
        return std::nullopt;
    }
    const auto fields = wire_text::split(line.substr(token.size() + 1), ' ', true);
    if (fields.size() < 3) {
        return std::nullopt;
    }
    RootStepLine parsed;
    parsed.workName = std::string(fields[fields.size() - 1]);
    parsed.step = std::string(fields[fields.size() - 2]);
    for (std::size_t i = 0; i + 2 < fields.size(); ++i) {
        if (i > 0) {
            parsed.bundleID += ' ';
        }
        parsed.bundleID += fields[i];
    }
    if (parsed.bundleID.empty() || parsed.step.empty() || parsed.workName.empty() ||
        parsed.workName.find('/') != std::string::npos || parsed.workName == "." ||
        parsed.workName == "..") {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace quellmark
