#include "QuellmarkCore/preferences/CoverageSharingMirror.hpp"

#include <nlohmann/json.hpp>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

CoverageSharingMarker CoverageSharingMirror::read(const UserDefaults& defaults) {
    return {defaults.boolValue(disclosedKey), defaults.boolValue(owedKey)};
}

std::optional<bool> CoverageSharingMirror::readChoice(const UserDefaults& defaults) {
    const auto stored = defaults.value(choiceKey);
    if (!stored.is_boolean()) {
        return std::nullopt;
    }
    return stored.get<bool>();
}

void CoverageSharingMirror::record(const UpdatePreferences& preferences,
                                   UserDefaults& defaults) {
    const auto stored = read(defaults);
    const auto write = [&](bool disclosed, bool owed) {
        defaults.setBool(disclosedKey, disclosed);
        defaults.setBool(owedKey, owed);
    };
    if (stored.disclosed) {
        if (stored.noticeOwed) {
            write(true, false);
        }
    } else if (preferences.coverageSharingDisclosed) {
        write(true, false);
    } else if (preferences.coverageSharingNoticeOwed && !stored.noticeOwed) {
        write(false, true);
    }
    if (preferences.coverageSharingDisclosed &&
        readChoice(defaults) != preferences.coverageSharingEnabled) {
        defaults.setBool(choiceKey, preferences.coverageSharingEnabled);
    }
}

}  // namespace quellmark
