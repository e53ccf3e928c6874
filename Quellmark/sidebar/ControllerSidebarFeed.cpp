#include "Quellmark/sidebar/ControllerSidebarFeed.hpp"

#include <stdexcept>

#include "Quellmark/support/SignalBridge.hpp"
#include "QuellmarkCore/connections/StoredConnectionLog.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

std::shared_ptr<StoredConnectionLog> connectionLogOf(const UpdateController& controller) {
    const auto& env = controller.environment();
    return env ? env->services().connections : nullptr;
}

}  // namespace

SidebarFeed controllerSidebarFeed(std::shared_ptr<UpdateController> controller,
                                  SidebarTools tools) {
    if (!controller) {
        throw std::invalid_argument("the sidebar's feed needs the controller");
    }
    SidebarFeed feed;
    feed.facts = [controller, tools = std::move(tools), logged = false]() mutable {
        if (!logged) {
            logged = true;
            Log::category("sidebar").info(
                "the major versions, macOS, Homebrew library, Steam, Docker, "
                "library and security counts are not available yet; their rows show nothing");
        }
        SidebarFacts facts;
        facts.updatesWaiting = controller->digest().totalCount();
        facts.heldBackForAppleSilicon = controller->heldBackForAppleSilicon().size();
        facts.homebrewInstalled = tool_presence::anyExecutable(tools.brew, tools.isExecutable);
        facts.dockerAvailable = tool_presence::anyExecutable(tools.docker, tools.isExecutable);
        facts.allApps = controller->allStatuses().size();
        facts.testFlightApps = controller->testFlightApps().size();
        facts.ignoredApps = controller->ignoredApps().size();
        facts.uncoveredApps = controller->uncoveredApps().size();
        facts.sourceCounts = controller->sourceCounts();
        if (const auto log = connectionLogOf(*controller)) {
            if (const auto latest = log->latest()) {
                facts.connectionServers = latest->servers.size();
            }
        }
        return facts;
    };
    feed.preferences = [controller] { return controller->prefs(); };
    feed.setSidebarRow = [controller](SidebarRow row, bool shown) {
        controller->setSidebarRow(row, shown);
        if (const auto& env = controller->environment()) {
            env->notices().post(ProgramNotice::preferencesChanged);
        }
    };
    return feed;
}

void followController(SidebarView& view, UpdateController& controller) {
    // The announcement comes before the change: the redraw waits for the event loop.
    bridge(controller.willChange(), &view, [&view] { view.scheduleRefresh(); });
    // The servers count follows the connection log's published summary.
    if (const auto log = connectionLogOf(controller)) {
        bridge(log->didChange(), &view, [&view] { view.scheduleRefresh(); });
    }
}

}  // namespace quellmark
