#pragma once
// Why a newer release must not be installed over an application. Stored and compared by its
// text value.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

enum class ReleaseRefusal : std::uint8_t {
    differentApp,         // the download holds another app
    signedWorse,          // a trust check refused the download
    archiveSignature,     // the download fails the app's own updater's archive signature check
    noAppInDownload,      // the download holds no app
    unsupportedFormat,    // a download format that cannot be opened
    needsNewerMacOS,      // needs a newer macOS than this Mac runs
    wrongArchitecture,    // does not run natively here, while the installed copy does
    needsAppleSilicon,    // runs only on Apple silicon
    appStoreOnly,         // this Mac allows App Store apps only
    demoEdition,          // the download is the demo edition
    alreadyInstalled,     // the download is the build already installed
    putBackByOwnUpdater,  // the app's own updater put its previous version back
};

/// Every case in declaration order.
inline constexpr std::array<ReleaseRefusal, 12> kAllReleaseRefusals = {
    ReleaseRefusal::differentApp,      ReleaseRefusal::signedWorse,
    ReleaseRefusal::archiveSignature,  ReleaseRefusal::noAppInDownload,
    ReleaseRefusal::unsupportedFormat, ReleaseRefusal::needsNewerMacOS,
    ReleaseRefusal::wrongArchitecture, ReleaseRefusal::needsAppleSilicon,
    ReleaseRefusal::appStoreOnly,      ReleaseRefusal::demoEdition,
    ReleaseRefusal::alreadyInstalled,  ReleaseRefusal::putBackByOwnUpdater,
};

/// The text value: the case name.
std::string_view rawValue(ReleaseRefusal value);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<ReleaseRefusal> releaseRefusalFromRawValue(std::string_view text);

/// The refusal's own sentence for the user.
std::string sentence(ReleaseRefusal value);
/// The row shows the sentence in the warning colour; false only for the two refusals that are
/// no fault of the download (the build is already installed, the app's own updater put it back).
bool isCaution(ReleaseRefusal value);
/// Installing from the developer's page would not help either: the Mac, the organisation's
/// policy or the app itself is the obstacle.
bool downloadPageCannotHelp(ReleaseRefusal value);
/// The refusal keeps a copy that works on this Mac from being replaced by one that would not
/// (a newer macOS, Apple silicon); it has nothing to protect when the installed copy does not run
/// here either.
bool protectsAWorkingCopy(ReleaseRefusal value);
/// The update waits for an Apple silicon Mac: always for `needsAppleSilicon`, and for
/// `wrongArchitecture` on a Mac whose native processor type `running` (a Mach-O CPU type) is
/// x86_64, where the download is built for Apple silicon only.
bool holdsBackForAppleSilicon(ReleaseRefusal value, std::int32_t running);

/// JSON: the text value; any other text, or a value that is not a text, throws JsonDecodeError.
void to_json(nlohmann::json& j, ReleaseRefusal value);
void from_json(const nlohmann::json& j, ReleaseRefusal& value);

}  // namespace quellmark
