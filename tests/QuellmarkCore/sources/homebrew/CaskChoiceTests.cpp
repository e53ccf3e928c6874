#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

// A cask that installs the application bundle `app`, with further artifacts and keys.
Cask::CaskEntry choiceCask(const std::string& token, const std::string& app,
                           const std::string& extra = "", const std::string& artifacts = "") {
    return Cask::CaskEntry::decoding(nlohmann::json::parse(
        R"({"token": ")" + token + R"(", "version": "1", "artifacts": [{"app": [")" + app +
        R"("]})" + artifacts + "]" + extra + "}"));
}

std::string choiceOutcome(const Cask::Choice& choice) {
    if (choice.cask) {
        EXPECT_FALSE(choice.refusal);
        return "cask " + choice.cask->token;
    }
    EXPECT_TRUE(choice.refusal);
    return choice.refusal.value_or("nothing");
}

struct ChoiceRow {
    const char* name;
    std::vector<Cask::CaskEntry> candidates;
    const char* appName;
    const char* fileName;
    const char* bundleID;
    std::optional<std::string> identity;
    const char* outcome;
};

TEST(CaskChoice, ChoosesOneCaskOrRefusesWithACode) {
    const auto editor = choiceCask("editor", "Editor.app");
    const auto editorBeta = choiceCask("editor@beta", "Editor.app");
    const auto editorNightly = choiceCask("editor-nightly", "Editor.app");
    const auto retired = choiceCask("old-editor", "Editor.app", R"(, "deprecated": true)");
    const auto disabled = choiceCask("editor", "Editor.app", R"(, "disabled": true)");
    const auto exampleEditor = choiceCask("example-editor", "Example Editor.app");
    const auto exampleOther = choiceCask("example-other", "Example Editor.app");
    const auto quitter = choiceCask("editor", "Editor.app", "",
                                    R"(, {"uninstall": [{"quit": "com.other.editor"}]})");
    const auto contradicted =
        choiceCask("example-editor", "Example Editor.app", R"(, "homepage": "https://other.com")",
                   R"(, {"uninstall": [{"launchctl": "com.other.example-editor"}]})");

    const ChoiceRow rows[] = {
        {"identity absent from the candidates comes first",
         {editor},
         "Editor",
         "Editor",
         "com.vendor.editor",
         "writer",
         "identified-elsewhere"},
        {"identity among the candidates gives no preference",
         {editor, editorBeta},
         "Editor",
         "Editor",
         "com.vendor.editor",
         "editor@beta",
         "cask editor"},
        {"a live cask beats its prerelease siblings",
         {editorBeta, editor, editorNightly},
         "Editor",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "cask editor"},
        {"live beats retired",
         {retired, editor},
         "Editor",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "cask editor"},
        {"a single retired cask can be chosen",
         {disabled},
         "Editor",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "cask editor"},
        {"all retired, none bears the slug",
         {retired, disabled},
         "Text Tool",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "ambiguous"},
        {"all prerelease: the pool is all of them",
         {editorBeta, editorNightly},
         "Editor",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "ambiguous"},
        {"one prerelease candidate",
         {editorBeta},
         "Editor",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "cask editor@beta"},
        {"token fits neither name",
         {editor},
         "Writer",
         "Scribe",
         "com.vendor.writer",
         std::nullopt,
         "token-mismatch"},
        {"token fits the file name only, names differ",
         {editor},
         "Writer",
         "Editor",
         "com.vendor.writer",
         std::nullopt,
         "stale-filename"},
        {"token fits the file name only, names normalise alike",
         {exampleEditor},
         "Example2024Editor",
         "Example 2024 Editor",
         "com.vendor.example",
         std::nullopt,
         "cask example-editor"},
        {"a version number inside the name",
         {exampleEditor},
         "Example 2024 Editor",
         "Example 2024 Editor",
         "com.vendor.example",
         std::nullopt,
         "cask example-editor"},
        {"quits only another publisher's application",
         {quitter},
         "Editor",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "strong-id-mismatch"},
        {"the slug picks one of several",
         {exampleOther, exampleEditor},
         "Example Editor",
         "Example Editor",
         "com.vendor.example",
         std::nullopt,
         "cask example-editor"},
        {"the slug's cask is contradicted: no fallback",
         {exampleOther, contradicted},
         "Example Editor",
         "Example Editor",
         "com.vendor.example-editor",
         std::nullopt,
         "contradicted"},
        {"several without the slug, even with the identity",
         {editor, exampleOther},
         "Writer",
         "Writer",
         "com.vendor.writer",
         "editor",
         "ambiguous"},
        {"no candidate at all",
         {},
         "Editor",
         "Editor",
         "com.vendor.editor",
         std::nullopt,
         "no-candidate"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(choiceOutcome(Cask::choose(row.candidates, row.appName, row.fileName,
                                             row.bundleID, row.identity)),
                  row.outcome);
    }
}

}  // namespace
}  // namespace quellmark
