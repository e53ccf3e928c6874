#include "QuellmarkCore/look/LookChoice.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

std::optional<AppLook> app_look::fromStored(const std::optional<std::string>& stored) {
    if (!stored) {
        return std::nullopt;
    }
    return fromRawValue<AppLook>(*stored);
}

std::string app_look::summary(AppLook look) {
    switch (look) {
        case AppLook::classic:
            return tr("macOS colours and your own accent colour.");
        case AppLook::quellmark:
            return tr("Deep water and vesk teal, the colours of the site.");
    }
    return {};
}

AppLook look_choice::look(LookChoice choice) {
    return choice == LookChoice::classic ? AppLook::classic : AppLook::quellmark;
}

bool look_choice::usesCustom(LookChoice choice) { return choice == LookChoice::custom; }

LookChoice look_choice::fromStored(AppLook look, bool usesCustom) {
    if (look == AppLook::classic) {
        return LookChoice::classic;
    }
    return usesCustom ? LookChoice::custom : LookChoice::quellmark;
}

std::string look_choice::displayName(LookChoice choice) {
    switch (choice) {
        case LookChoice::quellmark:
            return "Quellmark";  // the product name is never translated
        case LookChoice::classic:
            return tr("Classic");
        case LookChoice::custom:
            return tr("Custom");
    }
    return {};
}

std::string look_choice::summary(LookChoice choice) {
    switch (choice) {
        case LookChoice::quellmark:
            return app_look::summary(AppLook::quellmark);
        case LookChoice::classic:
            return app_look::summary(AppLook::classic);
        case LookChoice::custom:
            return tr("Your own colors.");
    }
    return {};
}

std::optional<std::string_view> appKitAppearanceName(AppearanceChoice choice) {
    switch (choice) {
        case AppearanceChoice::followSystem:
            return std::nullopt;
        case AppearanceChoice::light:
            return "NSAppearanceNameAqua";
        case AppearanceChoice::dark:
            return "NSAppearanceNameDarkAqua";
    }
    return std::nullopt;
}

look_introduction::Settlement look_introduction::settle(const Situation& situation) {
    if (const auto stored = app_look::fromStored(situation.stored)) {
        return {*stored, false, false};
    }
    // An install that ran before, or one that skips the welcome, keeps the classic look it knew
    // and is told about the new one once.
    if (situation.returningInstall || situation.welcomeSuppressed) {
        return {AppLook::classic, true, true};
    }
    return {AppLook::quellmark, false, false};
}

bool look_introduction::showsNotice(bool owed, AppLook look) {
    return owed && look == AppLook::classic;
}

bool look_introduction::choosingEndsNotice(bool owed, AppLook chosen) {
    return owed && chosen == AppLook::quellmark;
}

}  // namespace quellmark
