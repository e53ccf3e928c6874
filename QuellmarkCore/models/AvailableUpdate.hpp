#pragma once
// The offer of one update for one application: the installed application, the channel and the
// release that updates it, and the flags the resolver and the engine set.
//
// Besides the stored record and its JSON form it answers the derived questions: can it be
// downloaded and installed, is it waiting, is it held back on this Mac or held for review as an
// implausible version jump, is it a major upgrade, and which version texts show the step. Those
// answers are pure functions of the fields and the resolver's version rules, except
// `isHeldBackForThisMac`, which asks `MachineFacts::current()` whether this is Apple silicon, and
// `rememberedRefusal`, which reads the running macOS version and whether the Mac is restricted to
// App Store apps (the current time is the caller's).
// Thread contract: a plain value; copies are shared freely between threads.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/models/BuildOnlyUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/models/StoreOfferVerdict.hpp"
#include "QuellmarkCore/models/HomebrewCaskVerdict.hpp"
#include "QuellmarkCore/support/Date.hpp"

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

    struct MajorNumbers {
        std::int64_t installed = 0;
        std::int64_t offered = 0;
        friend bool operator==(const MajorNumbers&, const MajorNumbers&) = default;
    };
    struct Transition {
        std::string from;
        std::string to;
        friend bool operator==(const Transition&, const Transition&) = default;
    };

    // --- Derived members ---

    /// The release has a download address.
    bool hasDownload() const;
    /// A download, verifiable, and no refusal; a community release never.
    bool canInstall() const;
    std::optional<StoreOfferVerdict> storeOffer() const;
    /// Not a community release, and the App Store (if it is the source) offers it here.
    bool countsAsWaiting() const;
    /// `countsAsWaiting`, unless the application's id is among the settled ones.
    bool isWaiting(const std::set<std::string, std::less<>>& settled) const;
    /// A refusal stored earlier for this application, when it still holds for this offer: it
    /// applies to the offered version on this Mac now, it does not protect an installed copy
    /// that cannot run here anyway, and a different-app verdict that did not allow for install4j
    /// identifiers is not held against an install4j application. `now` is the current time.
    std::optional<RefusedRelease> rememberedRefusal(const std::optional<RefusedRelease>& stored,
                                                    Date now) const;
    /// The refusal is one of this Mac: a newer macOS, Apple silicon, or a wrong architecture on
    /// an Intel Mac (a failed read of the processor counts as Intel).
    bool isHeldBackForThisMac() const;
    /// The offered version reads as an implausible jump from the installed one.
    bool isHeldForReview() const;
    bool hasImplausibleVersionJump() const { return isHeldForReview(); }
    /// The major numbers of the installed and offered versions, when both can be read.
    std::optional<MajorNumbers> majorNumbers() const;
    /// The major number rises.
    bool isMajorUpgrade() const;
    /// The release is written like the application's build line.
    bool versionIsTheAppsBuildLine() const;
    /// The release is a date that the application's build carries.
    bool versionIsTheAppsBuildDate() const;
    /// The installed version as it is compared with this release, when that is not simply the
    /// short version.
    std::optional<std::string> comparedInstalledVersion() const;
    /// The version texts shown for the step ("5.1 (1203)" to "5.1 (1210)").
    Transition versionTransition() const;
    /// The same step worded for spoken output ("5.1 build 1203").
    Transition spokenVersionTransition() const;
    /// The versions the history records for the step, given what the install left on disk.
    std::optional<Transition> shownHistoryVersions(
        std::string_view landed, std::optional<std::string_view> landedBuild) const;

  private:
    std::optional<BuildOnlyUpdate::Builds> distinguishingBuilds() const;
    Transition transition(bool spoken) const;
};

/// JSON: `app`, `channel` and `release` required (a bad one fails the whole value); the flags
/// always written, missing or null read as false, any other non-Boolean fails; `homebrewCask` and
/// `refusal` written only when present, a bad one fails; `notesFromSameRelease` read leniently
/// (a value that is not a text reads as absent). `isRollback` is never written and reads false.
void to_json(nlohmann::json& j, const AvailableUpdate& update);
void from_json(const nlohmann::json& j, AvailableUpdate& update);

}  // namespace quellmark
