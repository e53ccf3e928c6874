#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/preferences/OfferFixtures.hpp"

namespace quellmark {
namespace {

using Scope = VersionPin::Scope;

AvailableUpdate pinUpdate(std::string installed, std::string offered) {
    return testing::updateOf("com.example.pinned", std::move(installed), std::move(offered));
}

TEST(VersionPins, NotesAndLineLabels) {
    EXPECT_EQ(VersionPin::cleaned("  keep\nthis\r\nweek\t"), "keep this week");
    EXPECT_EQ(VersionPin::cleaned(" \n\t "), std::nullopt);
    EXPECT_EQ(VersionPin::cleaned(std::nullopt), std::nullopt);
    EXPECT_EQ(VersionPin::cleaned(std::string(200, 'x')), std::string(120, 'x'));
    EXPECT_EQ(VersionPin::made("1.0", Scope::exact, " a\nb ").reason, "a b");

    for (const auto& [version, label] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {" 10.3.1 ", "10.x"}, {"10", std::nullopt}, {"10.", std::nullopt},
             {"beta", std::nullopt}, {"v2.1", std::nullopt}, {"2024.1", "2024.x"}}) {
        EXPECT_EQ(VersionPin::lineLabel(version), label) << version;
    }
}

TEST(VersionPins, ExactAndLinePinsHoldOffers) {
    struct Case {
        Scope scope;
        const char* pinned;
        const char* installed;
        const char* offered;
        bool holds;
    };
    const std::vector<Case> cases{
        {Scope::exact, "2.0", "1.5", "1.8", false},
        {Scope::exact, "2.0", "1.5", "2.0.0", false},
        {Scope::exact, "2.0", "1.5", "2.1", true},
        {Scope::exact, "2.0", "2.0", "2.0.1", true},
        {Scope::line, "3.1", "3.1", "3.9", false},
        {Scope::line, "3.1", "3.1", "4.0", true},
        {Scope::line, "3.1", "3.1", "4", true},        // no line label
        {Scope::line, "3.1", "3.1", "2024.1", true},   // implausible jump
        {Scope::line, "latest", "3.1", "3.2", true},   // the pin has no number
    };
    for (const Case& c : cases) {
        const auto pin = VersionPin::made(c.pinned, c.scope, {});
        SCOPED_TRACE(std::string(c.pinned) + " " + c.installed + " -> " + c.offered);
        EXPECT_EQ(pin.holds(c.installed, c.offered), c.holds);
        EXPECT_EQ(pin.holds(pinUpdate(c.installed, c.offered)), c.holds);
    }
}

TEST(VersionPins, ScopesOfferedForAnApplication) {
    auto app = pinUpdate("3.1", "3.2").app;
    const auto plain = pinUpdate("3.1", "3.2");
    const auto jump = pinUpdate("3.1", "2024.1");
    EXPECT_EQ(VersionPin::scopes(app, nullptr, std::nullopt), (std::vector{Scope::exact, Scope::line}));
    EXPECT_EQ(VersionPin::scopes(app, &plain, std::nullopt), (std::vector{Scope::exact, Scope::line}));
    EXPECT_EQ(VersionPin::scopes(app, &jump, std::nullopt), (std::vector{Scope::exact}));
    EXPECT_TRUE(VersionPin::scopes(app, nullptr, std::string("com.example.pinned")).empty());
    app.shortVersion = "12";
    EXPECT_EQ(VersionPin::scopes(app, nullptr, std::nullopt), (std::vector{Scope::exact}));
    app.shortVersion = "  ";
    EXPECT_TRUE(VersionPin::scopes(app, nullptr, std::nullopt).empty());
}

TEST(VersionPins, MovesTextsAndRowLines) {
    const auto line = VersionPin::made("3.1", Scope::line, {});
    EXPECT_EQ(line.moved("2024"), line);
    const auto exact = VersionPin::made("2.0", Scope::exact, "why");
    EXPECT_EQ(exact.moved("2.1"), (VersionPin{"2.1", Scope::exact, "why", "2.0"}));

    EXPECT_EQ(line.label(), "Pinned to 3.x");
    EXPECT_EQ(VersionPin::made("7", Scope::line, {}).lineName(), "7.x");
    EXPECT_EQ(VersionPin::made("nightly", Scope::line, {}).lineName(), std::nullopt);
    EXPECT_EQ(VersionPin::made("1.2", Scope::exact, {}).lineName(), std::nullopt);
    EXPECT_EQ(VersionPin::made("1.2", Scope::exact, "plugins break").rowLine("1.3"),
              "Pinned at 1.2 \u00B7 plugins break \u00B7 Holding back 1.3");
    EXPECT_EQ(VersionPin::made("1.2", Scope::exact, {}).rowLine(""), "Pinned at 1.2");
    EXPECT_EQ(VersionPin::made("1.2", Scope::exact, {}).rowLine("1.3"),
              "Pinned at 1.2 \u00B7 Holding back 1.3");
}

TEST(VersionPins, EveryWriteOfAnApplicationsPinRetiresTheTokenKey) {
    auto update = pinUpdate("1.0", "2.1");
    update.app.homebrewToken = "pinned";
    const InstalledApp& app = update.app;
    const auto legacy = VersionPin::made("2.0", Scope::exact, {});
    using Write = std::function<void(UpdatePreferences&)>;
    const std::vector<std::pair<const char*, Write>> writes{
        {"set", [&](UpdatePreferences& p) { p.setPin(legacy, app); }},
        {"clear", [&](UpdatePreferences& p) { p.setPin(std::nullopt, app); }},
        {"note", [&](UpdatePreferences& p) { p.setPinReason("why\nnot", app); }},
        {"update once", [&](UpdatePreferences& p) { p.settleUpdateOnce(update, "  "); }},
    };
    for (const auto& [name, write] : writes) {
        UpdatePreferences preferences;
        preferences.versionPins["cask:pinned"] = legacy;
        ASSERT_EQ(preferences.pin(app), legacy);
        write(preferences);
        EXPECT_FALSE(preferences.versionPins.contains("cask:pinned")) << name;
        if (std::string_view(name) != "clear") {
            EXPECT_TRUE(preferences.versionPins.contains(app.id)) << name;
        }
    }
    UpdatePreferences noted;
    noted.versionPins["cask:pinned"] = legacy;
    noted.setPinReason("why\nnot", app);
    EXPECT_EQ(noted.pin(app)->reason, "why not");
    EXPECT_EQ(noted.pinHolding(update), noted.pin(app));
}

TEST(VersionPins, UpdateOnceMovesThePinAndUndoMovesItBack) {
    auto update = pinUpdate("1.0", "2.1");
    UpdatePreferences preferences;
    preferences.setPin(VersionPin::made("2.0", Scope::exact, "note"), update.app);

    preferences.settleUpdateOnce(update, "1.9");  // not newer than the pin
    EXPECT_EQ(preferences.pin(update.app)->version, "2.0");
    preferences.settleUpdateOnce(update, " ");  // blank: the release's version
    EXPECT_EQ(preferences.pin(update.app), (VersionPin{"2.1", Scope::exact, "note", "2.0"}));

    preferences.restorePin("2.2", update.app);
    EXPECT_EQ(preferences.pin(update.app)->version, "2.1");
    preferences.restorePin("2.1.0", update.app);
    EXPECT_EQ(preferences.pin(update.app), (VersionPin{"2.0", Scope::exact, "note", std::nullopt}));
    preferences.restorePin("2.0", update.app);  // nothing left to undo
    EXPECT_EQ(preferences.pin(update.app)->version, "2.0");
}

}  // namespace
}  // namespace quellmark
