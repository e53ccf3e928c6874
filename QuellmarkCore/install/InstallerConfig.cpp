#include "QuellmarkCore/install/InstallerConfig.hpp"

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

LandedCode LandedCode::system(SignatureTools tools) {
    auto shared = std::make_shared<const SignatureTools>(std::move(tools));
    // The install's watch, when given, governs these tools in place of the one they came with.
    const auto under = [](const SignatureTools& tools, ChildProcessWatch* watch) {
        SignatureTools watched = tools;
        if (watch != nullptr) {
            watched.watch = watch;
        }
        return watched;
    };
    return LandedCode{
        [shared, under](const std::filesystem::path& bundle, ChildProcessWatch* watch) {
            return TrustPolicy::codeDirectoryHash(under(*shared, watch), bundle);
        },
        [shared, under](const std::filesystem::path& bundle, ChildProcessWatch* watch) {
            return std::holds_alternative<SignatureState::Valid>(
                TrustPolicy::systemState(under(*shared, watch), bundle).value);
        }};
}

std::string InstallerConfig::defaultRunningOS() { return SystemRequirement::runningOS(); }

std::int32_t InstallerConfig::defaultRunningArchitecture() {
    return PayloadArchitecture::runningNative();
}

CommandResult InstallerConfig::defaultRunChild(const CommandRequest& request,
                                               std::stop_token stop) {
    return SystemCommandExecutor::run(request, std::move(stop));
}

void InstallerConfig::defaultRemove(const std::filesystem::path& item) {
    std::filesystem::remove_all(item);
}

bool CodesignVerifier::verify(const std::filesystem::path& bundle, const MacTools& tools,
                              ChildProcessWatch* watch, std::stop_token stop) {
    try {
        const auto outcome = tools.runWatched(
            MacTool::codesign,
            {"--verify", "--deep", "--strict", std::filesystem::absolute(bundle).string()},
            WatchedToolRun{.child = InstallChild::signature, .watch = watch}, std::move(stop));
        if (const auto* result = std::get_if<CommandResult>(&outcome)) {
            return result->status == 0;
        }
        Log::engine().notice("{}", std::get<ToolNotAvailable>(outcome).sentence());
    } catch (const std::exception& error) {
        Log::engine().notice("codesign did not finish for {}: {}", bundle.string(),
                             error.what());
    }
    return false;
}

}  // namespace quellmark
