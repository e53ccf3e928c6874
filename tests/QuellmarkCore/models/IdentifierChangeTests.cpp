#include "QuellmarkCore/models/IdentifierChange.hpp"

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quellmark {
namespace {

AvailableUpdate identifierChangeUpdate() {
    InstalledApp app;
    app.id = "com.example.editor";
    app.bundleID = "com.example.editor";
    app.name = "Editor";
    app.path = Url::fileUrl("/Applications/Editor.app");
    return AvailableUpdate(app, UpdateChannel::sparkle, RemoteRelease{});
}

TEST(IdentifierChange, MayAskOnlyForAPlainChangeOfTheSameBundle) {
    struct Case {
        const char* name;
        std::function<void(AvailableUpdate&)> arrange;
        std::string payload = "/tmp/work/Editor.app";
        std::string found = "com.example.editor2";
        bool asks;
    };
    const std::string longest = "com." + std::string(196, 'a');
    const std::vector<Case> cases = {
        {"plain change", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", "com.example.editor2", true},
        {"store channel", [](AvailableUpdate& u) { u.channel = UpdateChannel::appStore; },
         "/tmp/work/Editor.app", "com.example.editor2", false},
        {"uncovered channel", [](AvailableUpdate& u) { u.channel = UpdateChannel::uncovered; },
         "/tmp/work/Editor.app", "com.example.editor2", false},
        {"homebrew channel", [](AvailableUpdate& u) { u.channel = UpdateChannel::homebrew; },
         "/tmp/work/Editor.app", "com.example.editor2", true},
        {"rollback", [](AvailableUpdate& u) { u.isRollback = true; }, "/tmp/work/Editor.app",
         "com.example.editor2", false},
        {"a further row", [](AvailableUpdate& u) { u.app.id = "com.example.editor#2"; },
         "/tmp/work/Editor.app", "com.example.editor2", false},
        {"same identifier", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", "com.example.editor",
         false},
        {"case alone differs", [](AvailableUpdate&) {}, "/tmp/work/Editor.app",
         "com.example.Editor", true},
        {"200 characters", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", longest, true},
        {"201 characters", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", longest + "b", false},
        {"no dot", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", "editor2", false},
        {"empty", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", "", false},
        {"tab", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", "com.example.\teditor", false},
        {"newline", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", "com.example.editor\n", false},
        {"delete", [](AvailableUpdate&) {}, "/tmp/work/Editor.app", "com.example.\x7f", false},
        {"upper-case extension", [](AvailableUpdate&) {}, "/tmp/work/Editor.APP",
         "com.example.editor2", false},  // the name differs from "Editor.app"
        {"renamed bundle", [](AvailableUpdate&) {}, "/tmp/work/Editor 2.app", "com.example.editor2",
         false},
        {"not an app", [](AvailableUpdate&) {}, "/tmp/work/Editor.pkg", "com.example.editor2", false},
        {"installed is a product built on the download",
         [](AvailableUpdate& u) { u.app.id = u.app.bundleID = "com.example.editorpro"; },
         "/tmp/work/Editor.app", "com.example.editor", false},
        {"installed adds a digit",
         [](AvailableUpdate& u) { u.app.id = u.app.bundleID = "com.example.editor2"; },
         "/tmp/work/Editor.app", "com.example.editor", true},
    };
    for (const auto& c : cases) {
        auto update = identifierChangeUpdate();
        c.arrange(update);
        EXPECT_EQ(IdentifierChange::mayAsk(update, c.payload, c.found), c.asks) << c.name;
    }
    // The extension test itself ignores case: an upper-case one over an upper-case install passes.
    auto upper = identifierChangeUpdate();
    upper.app.path = Url::fileUrl("/Applications/Editor.APP");
    EXPECT_TRUE(IdentifierChange::mayAsk(upper, "/tmp/work/Editor.APP", "com.example.editor2"));
}

TEST(IdentifierChange, NamesProductOnlyForALetterExtendingTheLastComponent) {
    struct Case {
        const char* identifier;
        const char* base;
        bool product;
    };
    const std::vector<Case> cases = {
        {"com.example.editorpro", "com.example.editor", true},
        {"com.example.EditorPro", "com.example.editor", true},
        {"com.example.Editor2", "com.example.editor", false},
        {"com.example.editor-beta", "com.example.editor", false},
        {"com.example.editor", "com.example.editor", false},
        {"org.example.editorpro", "com.example.editor", false},
        {"editorpro", "editor", false},
        {"com..editorpro", "com..editor", true},
        {"com.example.editorpro", "com.example.", false},
        {"com.example.editorpro.x", "com.example.editor", false},
        {"com.example.editoré", "com.example.editor", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdentifierChange::namesProduct(c.identifier, c.base), c.product)
            << c.identifier << " on " << c.base;
    }
}

TEST(IdentifierChange, RefusalAndReviewTexts) {
    const IdentifierChangeVerdict different{IdentifierChangeVerdict::DifferentDeveloper{}};
    const IdentifierChangeVerdict unproven{IdentifierChangeVerdict::Unproven{}};
    const IdentifierChangeVerdict same{IdentifierChangeVerdict::SameDeveloper{"ABCDE12345"}};

    EXPECT_EQ(IdentifierChange::refusalSummary("Editor", "unreadable", different),
              "the app inside this download could not be read, so Quellmark left Editor as it was");
    EXPECT_EQ(IdentifierChange::refusalSummary("Editor", "com.other.app", unproven),
              "this download calls itself com.other.app, which is not the identifier of Editor, and "
              "Quellmark could not confirm the same developer made both, so it left the installed "
              "copy as it was");
    EXPECT_EQ(IdentifierChange::refusalSummary("Editor", "com.other.app", same),
              IdentifierChange::refusalSummary("Editor", "com.other.app", unproven));
    EXPECT_EQ(IdentifierChange::refusalSummary("Editor", "com.other.app", different),
              "this download is not Editor: it calls itself com.other.app and is signed by a "
              "different developer, so Quellmark left the installed copy as it was");

    EXPECT_EQ(IdentifierChange::reviewTitle("Editor"),
              "The developer changed the identifier of Editor");
    EXPECT_EQ(IdentifierChange::rowLine("ABCDE12345"),
              "The developer changed this app's identifier. Same developer, team ABCDE12345. "
              "Click Update to decide");
    const std::string body =
        IdentifierChange::reviewBody("Editor", "com.a.editor", "com.b.editor", "ABCDE12345");
    EXPECT_TRUE(body.starts_with("The copy of Editor on your Mac identifies itself as com.a.editor. "
                                 "The new version identifies itself as com.b.editor. Both are "
                                 "signed by the same developer, team ABCDE12345, and Apple"));
    EXPECT_NE(body.find("version.\n\nmacOS keeps"), std::string::npos);
    EXPECT_EQ(IdentifierChange::administratorRefusal("Editor"),
              "the developer changed the identifier of Editor in this version, and Quellmark only "
              "installs such a change where it needs no administrator password");
}

}  // namespace
}  // namespace quellmark
