#pragma once
// The update channel a Mozilla-family application was built for ("release", "beta", "esr"...):
// compiled into its ChannelPrefs framework, or set in its channel-prefs.js.
//
// Thread contract: static functions; `declared` blocks on capped file reads. Any thread; the
// pattern and word set are made once, thread-safely, on first use.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace quellmark {

class MozillaChannel {
  public:
    MozillaChannel() = delete;

    static constexpr std::uintmax_t kMaxBinaryBytes = 4'194'304;
    static constexpr std::uintmax_t kMaxPrefsFileBytes = 65'536;

    /// "release", "beta", "esr", "aurora", "nightly".
    static const std::set<std::string, std::less<>>& words();

    /// The channel of the ChannelPrefs binary, else of channel-prefs.js; nullopt when neither
    /// states one.
    static std::optional<std::string> declared(const std::filesystem::path& bundle);
    /// The one channel word every slice's C strings hold (exactly one distinct word per slice,
    /// the same in every slice).
    static std::optional<std::string> channelInPrefsBinary(
        std::span<const std::uint8_t> channelPrefsBinary);
    /// The value of the first `app.update.channel` preference, lower-cased; not checked against
    /// `words()` (partner builds carry their own).
    static std::optional<std::string> channelInPrefsFile(std::string_view text);
};

}  // namespace quellmark
