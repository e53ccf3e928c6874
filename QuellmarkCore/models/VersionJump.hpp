#pragma once
// Whether an installed and an offered version are the same kind of number.
//
// Some applications change how they number releases (from "2.3" to "2023.5", or to a bare build
// number), and some sources report a number of another kind than the bundle carries. Comparing
// those token by token would offer as newer what is no such thing, or hide a real update. The
// judgement here is by the length of the first number; two cases where a differently written
// number still answers to the installed build are recognised; and the sentences that explain a
// doubtful jump are given.
//
// The forms that take an installed application read its `bundleID`, `shortVersion` and
// `buildVersion` and accept any record that has them. A download is given by its file name (the
// last path component of its address).
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/VersionRecordFields.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct AvailableUpdate;

class VersionJump {
  public:
    VersionJump() = delete;

    /// The first numbers of the two texts differ in length (leading zeros skipped) by more than
    /// one character ("2023.5" against "5.1"). False when either has no number.
    static bool isImplausible(std::string_view installed, std::string_view offered);
    /// Whether an offered update is held for review as an implausible jump (defined with the
    /// update: build lines, bare numbers and dates that answer the installed copy are no jump).
    static bool isImplausible(const AvailableUpdate& update);
    /// The same for an application that updates itself, its short version read as the
    /// catalogue says.
    template <InstalledVersionFields App>
    static bool isImplausible(const App& selfUpdating, std::string_view latest) {
        return isImplausible(SupportedAppCatalog::comparableInstalledVersion(
                                 selfUpdating.bundleID, selfUpdating.shortVersion),
                             latest);
    }

    /// The installed version is newer than the source reports, and the two are of one kind.
    static bool rawVersionIsBehind(std::string_view installed, std::string_view reported);
    /// The source reports the installed version (equal texts), or nothing newer of one kind.
    static bool rawVersionIsCurrent(std::string_view installed, std::string_view reported);
    template <InstalledVersionFields App>
    static bool selfUpdatingSourceIsBehind(const App& app, std::string_view latest) {
        return rawVersionIsBehind(
            SupportedAppCatalog::comparableInstalledVersion(app.bundleID, app.shortVersion),
            latest);
    }
    template <InstalledVersionFields App>
    static bool selfUpdatingSourceIsCurrent(const App& app, std::string_view latest) {
        return rawVersionIsCurrent(
            SupportedAppCatalog::comparableInstalledVersion(app.bundleID, app.shortVersion),
            latest);
    }

    /// The installed build number that a bare offered number answers to: the short version's
    /// last number when it is of the bare number's shape, else the installed build when the
    /// download's name carries the bare number as a revision. Only for an implausible jump.
    static std::optional<std::string> buildAnswering(
        std::string_view bareNumber, std::string_view installedShort,
        std::string_view installedBuild, std::optional<std::string_view> downloadFileName);

    /// The installed build, when the published version is written like the installed build
    /// line rather than like the short version.
    static std::optional<std::string> buildLineAnswering(std::string_view published,
                                                         std::string_view installedShort,
                                                         std::string_view installedBuild);

    /// The download's file name carries the number after "r", "rev" or "build", standing alone
    /// ("app-r12345.zip", "build12345.dmg").
    static bool namesRevision(std::string_view number,
                              std::optional<std::string_view> downloadFileName);

    /// The inspector's explanation of a doubtful jump.
    static std::string explanation();
    /// The application row's sentence for a doubtful jump.
    static std::string rowSentence();
};

}  // namespace quellmark
