// What the code-signature and assessment tools print, read strictly. The input is a byte that
// picks the reading ('v' verify, 'r' verify with a requirement, 'd' describe, 'a' assess,
// anything else the assessment setting), a byte whose value is the exit status, then standard
// error and standard output split at the first NUL. A verdict is only ever the one its exit
// status documents: valid and accepted for 0 with the documented text, not signed for 1,
// requirement not met for 3 and only when a requirement was given, rejected for 3; every answer
// that is not unknown carries no reason for being unknown, and a description names an identifier.

#include "QuellmarkCore/platform/ToolCodeSignatureVerifier.hpp"
#include "QuellmarkCore/platform/ToolGatekeeperAssessor.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {
namespace {

const std::filesystem::path kToolItem = "/Applications/Foo.app";

// The item's path, a colon, then the verdict (blanks between them are the reader's to forgive).
bool toolNamesVerdict(const std::string& text, std::string_view verdict) {
    const auto at = text.find(kToolItem.string() + ":");
    return at != std::string::npos && text.find(verdict, at) != std::string::npos;
}

bool toolPrintedNothing(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

void checkVerification(const CommandResult& result, bool withRequirement) {
    VerifyOptions options;
    if (withRequirement) {
        options.requirement = "anchor apple generic";
    }
    const auto answer = ToolCodeSignatureVerifier::readVerification(kToolItem, options, result);
    switch (answer.status) {
        case SignatureStatus::valid:
            check(result.status == 0 && toolPrintedNothing(result.stdout) &&
                      toolPrintedNothing(result.stderr),
                  "valid without a clean, silent run");
            break;
        case SignatureStatus::notSigned:
        case SignatureStatus::invalid:
            check(result.status == 1, "a signature judged on another status than 1");
            break;
        case SignatureStatus::requirementNotMet:
            check(result.status == 3 && withRequirement,
                  "a requirement not met without a requirement or status 3");
            break;
        case SignatureStatus::unknown:
            check(answer.whyUnknown.has_value(), "unknown without a reason");
            return;
    }
    check(!answer.whyUnknown, "an answer that is also unknown");
}

void checkDescription(const CommandResult& result) {
    const auto answer = ToolCodeSignatureVerifier::readDescription(kToolItem, result);
    if (answer.status == DescriptionStatus::described) {
        check(result.status == 0 && !answer.identifier.empty(),
              "described without status 0 or an identifier");
    } else if (answer.status == DescriptionStatus::notSigned) {
        check(result.status == 1, "not signed on another status than 1");
    }
    if (answer.cdHash) {
        check(answer.cdHash->find_first_not_of("0123456789abcdef") == std::string::npos,
              "a code-directory hash that is not lower-case hexadecimal");
    }
}

void checkAssessment(const CommandResult& result) {
    const auto answer = ToolGatekeeperAssessor::readAssessment(kToolItem, result);
    const std::string both = result.stderr + "\n" + result.stdout;
    if (answer.verdict == GatekeeperVerdict::accepted) {
        check(result.status == 0 && toolNamesVerdict(both, "accepted"),
              "accepted without status 0 and the accepting line");
    } else if (answer.verdict == GatekeeperVerdict::rejected) {
        check(result.status == 3 && toolNamesVerdict(both, "rejected"),
              "rejected without status 3 and the rejecting line");
    } else {
        check(answer.whyUnknown.has_value(), "an unknown assessment without a reason");
    }
}

void checkSetting(const CommandResult& result) {
    const auto answer = ToolGatekeeperAssessor::readSetting(result);
    if (answer.assessmentsEnabled || answer.developerIDEnabled) {
        check(result.status == 0 || result.status == 1, "a setting read from another status");
    }
}

}  // namespace

QUELLMARK_FUZZ_TARGET(tool_answers) {
    if (data.size() < 2) {
        return;
    }
    const std::string_view streams = text(data.subspan(2));
    const auto split = streams.find('\0');
    const std::string stderrText(streams.substr(0, split));
    const std::string stdoutText(split == std::string_view::npos ? std::string_view()
                                                                 : streams.substr(split + 1));
    withinLinearTime(streams.size(), [&] {
        const CommandResult result(static_cast<std::int32_t>(data[1]) - '0', stdoutText, stderrText,
                                   CommandResult::defaultLimit);
        switch (data[0]) {
            case 'v':
                checkVerification(result, false);
                break;
            case 'r':
                checkVerification(result, true);
                break;
            case 'd':
                checkDescription(result);
                break;
            case 'a':
                checkAssessment(result);
                break;
            default:
                checkSetting(result);
                break;
        }
    });
}

}  // namespace quellmark::fuzz
