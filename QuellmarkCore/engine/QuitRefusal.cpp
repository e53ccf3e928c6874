#include "QuellmarkCore/engine/QuitRefusal.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

QuitRefusal::Refused QuitRefusal::Refused::homebrew(std::vector<std::int32_t> processes) {
    return {std::nullopt, std::nullopt, std::move(processes)};
}

bool QuitRefusal::isInMenuBar(const std::vector<Copy>& copies) noexcept {
    const auto has = [&](Copy kind) {
        return std::find(copies.begin(), copies.end(), kind) != copies.end();
    };
    return has(Copy::menuBar) && !has(Copy::dock);
}

bool QuitRefusal::offersForceQuit(const std::optional<AppUpdateState>& state,
                                  const std::optional<UpdateRunDiagnostic>& diagnostic,
                                  const std::optional<Refused>& homebrewRefusal,
                                  const RemoteRelease& offering,
                                  const std::vector<std::int32_t>& running, bool blocked) {
    if (running.empty() || blocked) {
        return false;
    }
    if (!state || state->kind != AppUpdateState::Kind::failed || state->canOpenInstaller) {
        return false;
    }
    const Refused* refusal = nullptr;
    if (homebrewRefusal) {
        refusal = &*homebrewRefusal;
    } else if (diagnostic && diagnostic->quitRefused && diagnostic->summary == state->reason) {
        refusal = &*diagnostic->quitRefused;
    } else {
        return false;
    }
    // A refusal recorded for another release says nothing about this one.
    if (refusal->version &&
        (*refusal->version != offering.latestVersion || refusal->build != offering.buildVersion)) {
        return false;
    }
    // A copy started since the refusal withdraws the offer.
    return std::all_of(running.begin(), running.end(), [&](std::int32_t process) {
        return std::find(refusal->processes.begin(), refusal->processes.end(), process) !=
               refusal->processes.end();
    });
}

bool QuitRefusal::signals(std::int32_t process, std::int32_t own) noexcept {
    return process > 0 && process != own;
}

QuitRefusal::OpenAppStep QuitRefusal::step(const EnginePolicy& policy,
                                           bool alwaysForceQuits) noexcept {
    if (policy.forcesQuit) {
        return OpenAppStep::force;
    }
    if (alwaysForceQuits) {
        return OpenAppStep::askThenForce;
    }
    if (policy.quitsRunningApps) {
        return OpenAppStep::ask;
    }
    return OpenAppStep::leaveOpen;
}

std::string QuitRefusal::menuLabel() {
    return tr("Force Quit and Update…");
}

std::string QuitRefusal::confirmButton() {
    return tr("Force Quit and Update");
}

std::string QuitRefusal::confirmTitle(const std::string& appName) {
    return wording::filled("Force quit %@?", {appName});
}

std::string QuitRefusal::confirmBody(const std::string& appName) {
    return wording::filled(
        "%@ did not quit when Quellmark asked. Force quitting closes it without asking, so "
        "anything unsaved in it may be lost. Quellmark then installs the update and opens it "
        "again.",
        {appName});
}

std::string QuitRefusal::forcedSummary(const std::string& appName) {
    return wording::filled("%@ was still open after Force Quit, so it was not updated", {appName});
}

std::string QuitRefusal::alwaysForceQuitChoice(const std::string& appName) {
    return wording::filled("Always force quit %@ to update it", {appName});
}

std::string QuitRefusal::alwaysForceQuitNote(const std::string& appName) {
    return wording::filled(
        "With the box below ticked, Quellmark force quits %@ whenever it updates it, automatic "
        "updates included, without asking you again. Anything unsaved in %@ may be lost each "
        "time.",
        {appName, appName});
}

std::string QuitRefusal::stopAlwaysForceQuittingLabel(const std::string& appName) {
    return wording::filled("Stop Always Force Quitting %@", {appName});
}

std::string QuitRefusal::stopAlwaysForceQuittingHelp(const std::string& appName) {
    return wording::filled(
        "Quellmark force quits %@ whenever it updates it. Choose this to have Quellmark ask %@ "
        "to quit instead",
        {appName, appName});
}

void to_json(nlohmann::json& j, const QuitRefusal::Refused& refused) {
    j = nlohmann::json::object();
    json::setOptional(j, "version", refused.version);
    json::setOptional(j, "build", refused.build);
    j["processes"] = refused.processes;
}

void from_json(const nlohmann::json& j, QuitRefusal::Refused& refused) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The quit refusal is not an object.",
                              std::string("found ") + j.type_name());
    }
    QuitRefusal::Refused read;
    read.version = json::optionalStrict<std::string>(j, "version");
    read.build = json::optionalStrict<std::string>(j, "build");
    const auto processes = json::required<nlohmann::json>(j, "processes");
    if (!processes.is_array()) {
        throw JsonDecodeError("processes", "The quit refusal's processes are not a list.");
    }
    for (const auto& process : processes) {
        // Strict: a fraction, a text or an id outside 32 bits fails rather than being bent.
        const auto id = json::detail::decode<std::int32_t>(process);
        if (!id) {
            throw JsonDecodeError("processes", "The quit refusal names a process it cannot.",
                                  process.dump());
        }
        read.processes.push_back(*id);
    }
    refused = std::move(read);
}

}  // namespace quellmark
