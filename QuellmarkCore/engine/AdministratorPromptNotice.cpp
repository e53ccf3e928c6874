#include "QuellmarkCore/engine/AdministratorPromptNotice.hpp"

#include <algorithm>
#include <memory>

#include "QuellmarkCore/support/ListFormat.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace {

bool promptNoticeInApplications(const std::vector<InstalledApp>& apps) {
    return !apps.empty() && std::all_of(apps.begin(), apps.end(), [](const InstalledApp& app) {
        return app.path.filePath().lexically_normal().string().starts_with("/Applications/");
    });
}

}  // namespace

AdministratorPromptNotice::Decision AdministratorPromptNotice::decide(const Situation& situation) {
    if (!situation.interactive) {
        return {Decision::Kind::leaveWaiting, false};
    }
    if (!usesAdministratorPrompt(situation.helper, situation.buildCanRunHelper) ||
        situation.acknowledged) {
        return {Decision::Kind::proceed, false};
    }
    return {Decision::Kind::explain, situation.buildCanRunHelper};
}

bool AdministratorPromptNotice::usesAdministratorPrompt(Helper helper, bool buildCanRunHelper) {
    return !(helper == Helper::ready && buildCanRunHelper);
}

std::string AdministratorPromptNotice::title() {
    return tr("Before macOS asks for your password");
}

std::string AdministratorPromptNotice::message(const std::vector<InstalledApp>& apps,
                                               bool offerSetUp) {
    std::vector<std::string> names;
    for (const auto& app : apps) {
        auto name = app.displayName();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    std::vector<std::string> paragraphs{
        tr("macOS will next ask you to allow administrator access for a script started by "
           "\u201CQuellmark\u201D."),
        tr("That script is Quellmark replacing ") + localizedList(names) +
            (promptNoticeInApplications(apps)
                 ? tr(" in /Applications, which needs administrator rights.")
                 : tr(" in a folder macOS protects, which needs administrator rights.")),
        tr("The dialog and any warning in it are worded by macOS. It asks for your password, not "
           "Touch ID. Quellmark never sees or stores your password."),
    };
    if (offerSetUp) {
        paragraphs.push_back(
            tr("Or add the Quellmark Installer instead. It comes as a standard macOS installer "
               "package, signed by us and notarised by Apple, and macOS's own Installer asks for "
               "Touch ID or your password once. After that, updates that need administrator "
               "rights install in one click."));
    }
    std::string text;
    for (const auto& paragraph : paragraphs) {
        text += (text.empty() ? "" : "\n\n") + paragraph;
    }
    return text;
}

}  // namespace quellmark
