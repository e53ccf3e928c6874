#pragma once
// What this launch has heard from the privileged installer, and whether installing may ask the
// person for the administrator password, with the sentence that says why. The digest, the detail
// pane and the installer settings read the promise.
//
// Thread contract: plain values; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

/// How the privileged installer answered the last time this launch asked it.
enum class InstallerHearing {
    notAsked,              // not asked since the program started
    answered,              // answered with this build's protocol and script
    answeredAsOlderBuild,  // answered, but as an installer of an earlier build
    didNotAnswer,          // did not answer the last time it was asked
};

/// The case name.
std::string_view rawValue(InstallerHearing hearing) noexcept;
/// Exact case names; anything else gives none.
std::optional<InstallerHearing> installerHearingFromRawValue(std::string_view text) noexcept;

struct PasswordPromise {
    enum class Kind { mayAsk, noPassword, asks };

    Kind kind = Kind::asks;
    /// Only `mayAsk` carries it.
    InstallerHearing hearing = InstallerHearing::notAsked;

    static PasswordPromise mayAsk(InstallerHearing heard) { return {Kind::mayAsk, heard}; }
    static PasswordPromise noPassword() { return {Kind::noPassword}; }
    static PasswordPromise asks() { return {Kind::asks}; }

    /// `asks` when the installer cannot take batches; `noPassword` when it can and answered as
    /// this build; `mayAsk` with what was heard otherwise.
    static PasswordPromise current(bool helperReady, InstallerHearing heard);

    bool promisesNoPassword() const noexcept { return kind == Kind::noPassword; }
    /// Every `mayAsk`; not `asks`, where the person is asked as a matter of course.
    bool passwordMayBeAsked() const noexcept { return kind == Kind::mayAsk; }
    /// The sentence shown for `mayAsk`; none otherwise.
    std::optional<std::string> reason() const;

    friend bool operator==(const PasswordPromise& a, const PasswordPromise& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::mayAsk || a.hearing == b.hearing);
    }
};

}  // namespace quellmark
