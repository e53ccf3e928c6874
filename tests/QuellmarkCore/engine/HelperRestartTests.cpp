#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/EngineDependencyTypes.hpp"
#include "QuellmarkCore/engine/UpdateStrategy.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quellmark {
namespace {

TEST(HelperRestart, AsksOnlyWhenNobodyStartsTheSwappedAppAgain) {
    const PrivilegedHelperDeclaration daemon{{}, {"com.example.daemon"}};
    struct Case {
        const char* name;
        std::function<void(AppUpdateState&, UpdateStrategy&, std::string&, bool&, bool&,
                           PrivilegedHelperDeclaration&)>
            arrange;
        HelperRestart::Decision expected;
    };
    using D = HelperRestart::Decision;
    const std::vector<Case> cases = {
        {"installed by a swap", [](auto&...) {}, D::askPerson},
        {"installed unchanged",
         [](AppUpdateState& s, auto&...) { s = AppUpdateState::installedUnchanged("1.0"); },
         D::askPerson},
        {"failed", [](AppUpdateState& s, auto&...) { s = AppUpdateState::failed("x", false); },
         D::none},
        {"silent package",
         [](AppUpdateState&, UpdateStrategy& strategy, auto&...) {
             strategy = UpdateStrategy::silentPkg;
         },
         D::none},
        {"engine reopens",
         [](AppUpdateState&, UpdateStrategy&, std::string&, bool& reopens, auto&...) {
             reopens = true;
         },
         D::none},
        {"was running",
         [](AppUpdateState&, UpdateStrategy&, std::string&, bool&, bool& running, auto&) {
             running = true;
         },
         D::none},
        {"nothing declared",
         [](AppUpdateState&, UpdateStrategy&, std::string&, bool&, bool&,
            PrivilegedHelperDeclaration& helper) { helper = {}; },
         D::none},
        {"this program",
         [](AppUpdateState&, UpdateStrategy&, std::string& id, auto&...) {
             id = "com.quellmark.Quellmark";
         },
         D::none},
        {"another of the maker's apps",
         [](AppUpdateState&, UpdateStrategy&, std::string& id, auto&...) {
             id = "com.quellmark.Helper";
         },
         D::none},
        {"a look-alike prefix",
         [](AppUpdateState&, UpdateStrategy&, std::string& id, auto&...) {
             id = "com.quellmarker.App";
         },
         D::askPerson},
    };
    for (const auto& c : cases) {
        AppUpdateState state = AppUpdateState::installed("2.0", true);
        UpdateStrategy strategy = UpdateStrategy::directSwap;
        std::string id = "com.example.Tool";
        bool reopens = false;
        bool running = false;
        PrivilegedHelperDeclaration helper = daemon;
        c.arrange(state, strategy, id, reopens, running, helper);
        EXPECT_EQ(HelperRestart::decide(state, strategy, id, reopens, running, helper), c.expected)
            << c.name;
    }
}

TEST(HelperRestart, TheNextStepMentionsThePasswordOnlyForABlessedHelper) {
    EXPECT_EQ(HelperRestart::askPersonNextStep("Tool", {{"com.example.helper"}, {}}),
              "Open Tool when it suits you so it can update its helper tool. It asks for your "
              "administrator password to do that. Quellmark did not open it, because it was not "
              "open before the update");
    EXPECT_EQ(HelperRestart::askPersonNextStep("Tool", {{}, {"com.example.daemon"}}),
              "Open Tool when it suits you so it can restart its helper tool. Quellmark did not "
              "open it, because it was not open before the update");
}

}  // namespace
}  // namespace quellmark
