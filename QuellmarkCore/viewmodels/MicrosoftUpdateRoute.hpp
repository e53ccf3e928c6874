#pragma once
// How an update of an application that Microsoft AutoUpdate manages is carried out: Microsoft's
// `msupdate` tool for the application, Microsoft AutoUpdate opened once a channel is chosen in
// it, or Microsoft AutoUpdate opened for the person. `action` gives the row button's words.
// Thread contract: plain values and pure functions; any thread.

#include <string>
#include <variant>

namespace quellmark {

struct MicrosoftUpdateRoute {
    struct Msupdate {
        std::string applicationID;
        friend bool operator==(const Msupdate&, const Msupdate&) = default;
    };
    /// The release needs the named update channel chosen in Microsoft AutoUpdate first.
    struct ChooseChannel {
        std::string channelName;
        friend bool operator==(const ChooseChannel&, const ChooseChannel&) = default;
    };
    struct OpenAutoUpdate {
        friend bool operator==(const OpenAutoUpdate&, const OpenAutoUpdate&) = default;
    };
    std::variant<Msupdate, ChooseChannel, OpenAutoUpdate> value = OpenAutoUpdate{};
    friend bool operator==(const MicrosoftUpdateRoute&, const MicrosoftUpdateRoute&) = default;

    struct Action {
        std::string title;
        std::string help;
        friend bool operator==(const Action&, const Action&) = default;
    };
    /// The button title and help of the route for the application, running or not.
    Action action(const std::string& appName, bool running) const;
};

}  // namespace quellmark
