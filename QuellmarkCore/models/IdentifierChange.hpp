#pragma once
// A download whose app carries another bundle identifier than the installed copy: whether the
// change may be put to the trust check and then to the person at all, whether one identifier names
// a separate product built on another, and every text of the case (the review dialog, the row,
// the two refusals). macOS keeps an app's settings under its identifier, so such an install is
// never made silently.
//
// Thread contract: a plain record and static pure functions; any thread.

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace quellmark {

struct AvailableUpdate;

/// The change the person is asked about: the installed copy's identifier, the new version's, and
/// the signing team both share.
struct IdentifierChange {
    std::string from;
    std::string to;
    std::string team;

    friend bool operator==(const IdentifierChange&, const IdentifierChange&) = default;

    /// The channels whose releases belong to one app and so may carry a changed identifier.
    static constexpr std::array<UpdateChannel, 6> identifyingChannels = {
        UpdateChannel::homebrew, UpdateChannel::sparkle,  UpdateChannel::curated,
        UpdateChannel::vesk,     UpdateChannel::electron, UpdateChannel::github};
    /// The found identifier of a download whose app could not be read.
    static constexpr std::string_view unreadable = "unreadable";
    /// The longest identifier that is put to the person.
    static constexpr std::size_t maximumIdentifierLength = 200;

    /// The change may be judged and put to the person: an identifying channel, not a rollback,
    /// a row of the bundle itself, a plain found identifier that differs, an app bundle under the
    /// installed copy's file name, and the installed app not a separate product built on it.
    static bool mayAsk(const AvailableUpdate& update, const std::filesystem::path& payload,
                       std::string_view found);
    /// `identifier` names a separate product built on `base` ("com.example.editorpro" on
    /// "com.example.editor"): same components but the last, which extends the base's by a letter.
    static bool namesProduct(std::string_view identifier, std::string_view base);

    static std::string reviewTitle(std::string_view appName);
    static std::string reviewBody(std::string_view appName, std::string_view from,
                                  std::string_view to, std::string_view team);
    static std::string reviewInstall();
    static std::string reviewKeep();
    /// The row's status line, in the warning colour.
    static std::string rowLine(std::string_view team);
    static std::string rowHelp();
    /// The summary of a refusal as a different app.
    static std::string refusalSummary(std::string_view appName, std::string_view found,
                                      const IdentifierChangeVerdict& verdict);
    /// The summary of a refusal because the administrator password would be needed.
    static std::string administratorRefusal(std::string_view appName);
    static std::string administratorNextStep();
};

}  // namespace quellmark
