#include "QuellmarkCore/platform/ToolCodeSignatureVerifier.hpp"

#include "QuellmarkCore/platform/ToolAnswers.hpp"

#include <algorithm>
#include <cctype>

namespace quellmark {

namespace {

using namespace tool_answers;

// Big enough that the first line of a long list of changed files survives the cap (the newest
// bytes are kept); when it does not, the first line no longer reads and the answer is unknown.
constexpr std::int64_t kOutputLimit = 1 << 20;

constexpr std::string_view kNotSigned = "code object is not signed at all";

/// The message of a first line "<path>: <message>", or nothing.
std::optional<std::string_view> messageAbout(std::string_view line, const std::string& path) {
    const std::string prefix = path + ": ";
    if (!line.starts_with(prefix)) {
        return std::nullopt;
    }
    auto message = trimmed(line.substr(prefix.size()));
    if (message.empty()) {
        return std::nullopt;
    }
    return message;
}

bool isHex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
}

}  // namespace

ToolCodeSignatureVerifier::ToolCodeSignatureVerifier(MacTools tools) : tools_(std::move(tools)) {}

std::vector<std::string> ToolCodeSignatureVerifier::verifyArguments(
    const std::filesystem::path& code, const VerifyOptions& options) {
    std::vector<std::string> arguments{"--verify"};
    if (options.deep) {
        arguments.emplace_back("--deep");
    }
    if (options.strict) {
        arguments.emplace_back("--strict");
    }
    if (options.checkNotarization) {
        arguments.emplace_back("--check-notarization");
    }
    if (options.requirement) {
        arguments.emplace_back("-R");
        arguments.push_back("=" + *options.requirement);
    }
    arguments.push_back(toolPath(code));
    return arguments;
}

SignatureVerification ToolCodeSignatureVerifier::verify(const std::filesystem::path& code,
                                                        const VerifyOptions& options,
                                                        std::stop_token stop,
                                                        ChildProcessWatch* watch) const {
    const WatchedToolRun run{InstallChild::signature, watch, options.timeoutSeconds,
                             kOutputLimit};
    return askTool<SignatureVerification>(
        tools_, MacTool::codesign, verifyArguments(code, options), run, std::move(stop),
        [&](const CommandResult& result) { return readVerification(code, options, result); });
}

SignatureVerification ToolCodeSignatureVerifier::readVerification(const std::filesystem::path& code,
                                                                  const VerifyOptions& options,
                                                                  const CommandResult& result) {
    SignatureVerification answer;
    answer.run = result;
    const auto errLines = lines(result.stderr);
    const bool quietStdout = isBlank(result.stdout);

    auto settle = [&](SignatureStatus status) {
        answer.status = status;
        answer.whyUnknown.reset();
        if (status != SignatureStatus::valid) {
            answer.complaint = result.stderr;
        }
        return answer;
    };

    if (result.status == 0) {
        if (errLines.empty() && quietStdout) {
            return settle(SignatureStatus::valid);
        }
    } else if (result.status == 3 && options.requirement) {
        return settle(SignatureStatus::requirementNotMet);
    } else if (result.status == 1 && quietStdout && !errLines.empty()) {
        if (auto message = messageAbout(errLines.front(), toolPath(code))) {
            return settle(lowered(*message).find(kNotSigned) != std::string::npos
                              ? SignatureStatus::notSigned
                              : SignatureStatus::invalid);
        }
    }
    return answer;  // unknown, unreadable
}

SignatureDescription ToolCodeSignatureVerifier::describe(const std::filesystem::path& code,
                                                         std::stop_token stop,
                                                         ChildProcessWatch* watch) const {
    return askTool<SignatureDescription>(
        tools_, MacTool::codesign, {"-dvv", toolPath(code)},
        WatchedToolRun{InstallChild::signature, watch, std::nullopt, kOutputLimit},
        std::move(stop),
        [&](const CommandResult& result) { return readDescription(code, result); });
}

SignatureDescription ToolCodeSignatureVerifier::readDescription(const std::filesystem::path& code,
                                                                const CommandResult& result) {
    SignatureDescription unknown;
    unknown.run = result;
    if (!isBlank(result.stdout)) {
        return unknown;
    }
    const auto errLines = lines(result.stderr);

    if (result.status == 1) {
        if (!errLines.empty()) {
            auto message = messageAbout(errLines.front(), toolPath(code));
            if (message && lowered(*message) == kNotSigned) {
                SignatureDescription answer;
                answer.run = result;
                answer.status = DescriptionStatus::notSigned;
                answer.whyUnknown.reset();
                return answer;
            }
        }
        return unknown;
    }
    if (result.status != 0 || errLines.empty()) {
        return unknown;
    }

    std::optional<std::string_view> identifier;
    std::optional<std::string_view> team;
    std::optional<std::string_view> cdHash;
    for (std::string_view line : errLines) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0 || line.front() == ' ' ||
            line.front() == '\t') {
            return unknown;
        }
        const auto key = line.substr(0, equals);
        const auto value = trimmed(line.substr(equals + 1));
        // The first line of each key decides, as it does for every reader of this output.
        if (key == "Identifier" && !identifier) {
            identifier = value;
        } else if (key == "TeamIdentifier" && !team) {
            team = value;
        } else if (key == "CDHash" && !cdHash) {
            cdHash = value;
        }
    }
    if (!identifier || identifier->empty() || (team && team->empty()) ||
        (cdHash && !isHex(*cdHash))) {
        return unknown;
    }

    SignatureDescription answer;
    answer.run = result;
    answer.status = DescriptionStatus::described;
    answer.whyUnknown.reset();
    answer.identifier = std::string(*identifier);
    if (team && *team != "not set") {
        answer.teamIdentifier = std::string(*team);
    }
    if (cdHash) {
        answer.cdHash = lowered(*cdHash);
    }
    return answer;
}

}  // namespace quellmark
