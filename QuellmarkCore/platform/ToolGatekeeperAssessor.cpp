#include "QuellmarkCore/platform/ToolGatekeeperAssessor.hpp"

#include "QuellmarkCore/platform/ToolAnswers.hpp"

#include <algorithm>
#include <cctype>

namespace quellmark {

namespace {

using namespace tool_answers;

constexpr std::int64_t kOutputLimit = 65536;

/// A "key=value" line whose key is a lower-case word.
bool splitField(std::string_view line, std::string_view& key, std::string_view& value) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return false;
    }
    key = line.substr(0, equals);
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        return false;
    }
    value = trimmed(line.substr(equals + 1));
    return true;
}

std::vector<std::string_view> bothStreams(const CommandResult& result) {
    auto all = lines(result.stderr);
    auto out = lines(result.stdout);
    all.insert(all.end(), out.begin(), out.end());
    return all;
}

}  // namespace

std::string_view assessmentTypeName(AssessmentType type) {
    return type == AssessmentType::execute ? "execute" : "install";
}

std::string GatekeeperAssessment::output() const {
    return run ? run->stderr + "\n" + run->stdout : std::string();
}

ToolGatekeeperAssessor::ToolGatekeeperAssessor(MacTools tools) : tools_(std::move(tools)) {}

std::vector<std::string> ToolGatekeeperAssessor::assessArguments(const std::filesystem::path& item,
                                                                 AssessmentType type) {
    return {"--assess", "--type", std::string(assessmentTypeName(type)), "--verbose=2",
            toolPath(item)};
}

GatekeeperAssessment ToolGatekeeperAssessor::assess(const std::filesystem::path& item,
                                                    AssessmentType type,
                                                    std::optional<double> timeoutSeconds,
                                                    std::stop_token stop,
                                                    ChildProcessWatch* watch) const {
    return askTool<GatekeeperAssessment>(
        tools_, MacTool::spctl, assessArguments(item, type),
        WatchedToolRun{InstallChild::gatekeeper, watch, timeoutSeconds, kOutputLimit},
        std::move(stop),
        [&](const CommandResult& result) { return readAssessment(item, result); });
}

GatekeeperAssessment ToolGatekeeperAssessor::readAssessment(const std::filesystem::path& item,
                                                            const CommandResult& result) {
    GatekeeperAssessment unknown;
    unknown.run = result;

    const std::string prefix = toolPath(item) + ": ";
    int verdictLines = 0;
    auto verdict = GatekeeperVerdict::unknown;
    std::optional<std::string> source;
    std::optional<std::string> origin;
    for (std::string_view line : bothStreams(result)) {
        std::string_view key;
        std::string_view value;
        if (line.starts_with(prefix)) {
            const auto rest = trimmed(line.substr(prefix.size()));
            if (rest == "accepted") {
                verdict = GatekeeperVerdict::accepted;
            } else if (rest == "rejected" ||
                       (rest.starts_with("rejected (") && rest.ends_with(")"))) {
                verdict = GatekeeperVerdict::rejected;
            } else {
                return unknown;
            }
            ++verdictLines;
        } else if (splitField(line, key, value)) {
            if (key == "source" && !source) {
                source = std::string(value);
            } else if (key == "origin" && !origin) {
                origin = std::string(value);
            }
        } else {
            return unknown;
        }
    }
    const bool statusAgrees = (verdict == GatekeeperVerdict::accepted && result.status == 0) ||
                              (verdict == GatekeeperVerdict::rejected && result.status == 3);
    if (verdictLines != 1 || !statusAgrees) {
        return unknown;
    }
    GatekeeperAssessment answer;
    answer.run = result;
    answer.verdict = verdict;
    answer.whyUnknown.reset();
    answer.source = std::move(source);
    answer.origin = std::move(origin);
    return answer;
}

GatekeeperSetting ToolGatekeeperAssessor::setting(std::stop_token stop,
                                                  ChildProcessWatch* watch) const {
    return askTool<GatekeeperSetting>(
        tools_, MacTool::spctl, {"--status", "--verbose"},
        WatchedToolRun{InstallChild::gatekeeper, watch, std::nullopt, 4096}, std::move(stop), [&](const CommandResult& result) { return readSetting(result); });
}

GatekeeperSetting ToolGatekeeperAssessor::readSetting(const CommandResult& result) {
    GatekeeperSetting unknown;
    unknown.run = result;
    if (result.status != 0 && result.status != 1) {
        return unknown;
    }
    GatekeeperSetting answer;
    answer.run = result;
    const auto all = bothStreams(result);
    if (all.empty()) {
        return unknown;
    }
    for (std::string_view line : all) {
        const auto text = trimmed(line);
        if (text == "assessments enabled") {
            answer.assessmentsEnabled = true;
        } else if (text == "assessments disabled") {
            answer.assessmentsEnabled = false;
        } else if (text == "developer id enabled") {
            answer.developerIDEnabled = true;
        } else if (text == "developer id disabled") {
            answer.developerIDEnabled = false;
        } else {
            return unknown;
        }
    }
    answer.whyUnknown.reset();
    return answer;
}

}  // namespace quellmark
