#pragma once
// The sidebar's feed over the program's one controller: its counts and preferences, the tools
// found at their usual places, and its write of a row's hidden state followed by the
// preferences-changed notice.
//
// The servers count is the connection log's latest summary, refreshed when the log publishes.
// The controller does not yet hold the major-versions page, the macOS
// updates, the Homebrew library, the Steam, Docker, plug-in, screen-saver, preference-pane and
// phone libraries or the security page: until it does those rows read as having nothing on them
// (no badge; the rows that need a reason stay out), which is logged once.
//
// Thread contract: GUI thread only (the controller's main thread).

#include <filesystem>
#include <memory>
#include <vector>

#include "Quellmark/sidebar/SidebarView.hpp"
#include "QuellmarkCore/sidebar/ToolPresence.hpp"

namespace quellmark {

class UpdateController;

/// Where the sidebar looks for `brew` and a Docker client, and how it tests a location.
struct SidebarTools {
    std::vector<std::filesystem::path> brew = tool_presence::brewCandidates();
    std::vector<std::filesystem::path> docker = tool_presence::dockerCandidates();
    tool_presence::ExecutableTest isExecutable = tool_presence::isExecutableFile;
};

SidebarFeed controllerSidebarFeed(std::shared_ptr<UpdateController> controller,
                                  SidebarTools tools = {});

/// Redraws the sidebar after each change the controller announces.
void followController(SidebarView& view, UpdateController& controller);

}  // namespace quellmark
