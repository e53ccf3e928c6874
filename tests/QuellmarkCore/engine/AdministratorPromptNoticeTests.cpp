// When the password dialog is explained first, and the words of the explanation.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "QuellmarkCore/engine/AdministratorPromptNotice.hpp"

namespace quellmark {
namespace {

using Notice = AdministratorPromptNotice;
using NoticeKind = Notice::Decision::Kind;

TEST(AdministratorPromptNotice, TheDecisionFollowsTheInstallerTheBuildAndTheAcceptance) {
    using H = Notice::Helper;
    struct Row {
        Notice::Situation situation;
        Notice::Decision decision;
    };
    const std::vector<Row> rows = {
        {{H::ready, true, true, false}, {NoticeKind::leaveWaiting, false}},
        {{H::ready, true, false, true}, {NoticeKind::proceed, false}},
        {{H::notFound, true, true, true}, {NoticeKind::proceed, false}},
        {{H::notFound, true, false, true}, {NoticeKind::explain, true}},
        {{H::notRegistered, false, false, true}, {NoticeKind::explain, false}},
        {{H::ready, false, false, true}, {NoticeKind::explain, false}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Notice::decide(rows[i].situation), rows[i].decision) << "row " << i;
    }
    EXPECT_FALSE(Notice::usesAdministratorPrompt(H::ready, true));
    EXPECT_TRUE(Notice::usesAdministratorPrompt(H::ready, false));
    EXPECT_TRUE(Notice::usesAdministratorPrompt(H::notRegistered, true));
}

InstalledApp noticeApp(const std::string& path, std::optional<std::string> finderName = {}) {
    InstalledApp app;
    app.id = app.bundleID = "com.example." + path;
    app.name = "Fallback";
    app.path = Url::fileUrl(path);
    app.finderName = std::move(finderName);
    return app;
}

TEST(AdministratorPromptNotice, TheMessageNamesEachAppOnceAndWhereItLives) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en", "US"), status);
    const std::string opening =
        "macOS will next ask you to allow administrator access for a script started by "
        "\u201CQuellmark\u201D.\n\n";
    const std::string closing =
        "\n\nThe dialog and any warning in it are worded by macOS. It asks for your password, not "
        "Touch ID. Quellmark never sees or stores your password.";
    const std::vector<InstalledApp> inApplications = {
        noticeApp("/Applications/Editor.app", "Editor"),
        noticeApp("/Applications/Other/../Editor Copy.app", "Editor"),
        noticeApp("/Applications/Viewer.app", " \t"), noticeApp("/Applications/Tool.app")};
    EXPECT_EQ(Notice::message(inApplications, false),
              opening +
                  "That script is Quellmark replacing Editor, Viewer, and Tool in "
                  "/Applications, which needs administrator rights." +
                  closing);

    const std::vector<InstalledApp> mixed = {noticeApp("/Applications/Editor.app"),
                                             noticeApp("/home/ada/Applications/Tool.app")};
    const auto offered = Notice::message(mixed, true);
    EXPECT_EQ(offered.substr(0, opening.size()), opening);
    EXPECT_NE(offered.find("replacing Editor and Tool in a folder macOS protects, which needs "
                           "administrator rights."),
              std::string::npos);
    EXPECT_TRUE(
        offered.ends_with("After that, updates that need administrator rights install "
                          "in one click."));
    EXPECT_NE(Notice::message({}, false).find("in a folder macOS protects"), std::string::npos);
    EXPECT_EQ(Notice::title(), "Before macOS asks for your password");
    icu::Locale::setDefault(previous, status);
}

}  // namespace
}  // namespace quellmark
