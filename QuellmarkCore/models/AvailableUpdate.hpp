#pragma once
// The offer of one update for one application: the installed application, the channel and the
// release that updates it, and the flags the resolver and the engine set.
//
// Only the stored record and its JSON form are here so far; the derived answers (whether it can
// be installed, is waiting, is held back, the version texts to show) come with the resolver's
// version verdicts.
// Thread contract: a plain value; copies are shared freely between threads.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskVerdict.hpp"

namespace quellmark {

struct AvailableUpdate {
    InstalledApp app;
    UpdateChannel channel = UpdateChannel::uncovered;
    RemoteRelease release;
    bool selfUpdatingHint = false;  // the application also updates itself
    bool unknownBaseline = false;   // the installed version compared against is not sure
    bool unverifiable = false;      // no way to verify the download before installing it
    bool isRollback = false;        // puts an older build in place; never stored
    std::optional<HomebrewCaskVerdict> homebrewCask;
    std::optional<RefusedRelease> refusal;
    bool installedCopyDoesNotRunHere = false;
    /// Release notes of the same release obtained apart from the release record.
    std::optional<std::string> notesFromSameRelease;

    AvailableUpdate() = default;
    AvailableUpdate(InstalledApp app, UpdateChannel channel, RemoteRelease release)
        : app(std::move(app)), channel(channel), release(std::move(release)) {}

    friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
};

/// JSON: `app`, `channel` and `release` required (a bad one fails the whole value); the flags
/// always written, missing or null read as false, any other non-Boolean fails; `homebrewCask` and
/// `refusal` written only when present, a bad one fails; `notesFromSameRelease` read leniently
/// (a value that is not a text reads as absent). `isRollback` is never written and reads false.
void to_json(nlohmann::json& j, const AvailableUpdate& update);
void from_json(const nlohmann::json& j, AvailableUpdate& update);

}  // namespace quellmark
