#pragma once
// Whether the organisation that manages this Mac allows apps from the App Store only. On such a
// Mac every update from elsewhere is refused however well it is signed, so a stored refusal of
// that kind holds only while the restriction does. So far only this test; explaining a refusal
// in its terms comes with the install checks.
//
// Only forced values count: a value the user set, or one nobody forces, never restricts.
// Thread contract: any thread. The system reader is one mutex-guarded replaceable function.

#include <functional>
#include <optional>
#include <string_view>

namespace quellmark {

struct AllowedSources {
    /// The managed preference domain that is read.
    static constexpr std::string_view kDomain = "com.apple.systempolicy.control";

    /// One key of the domain as the system reports it.
    struct Managed {
        bool isForced = false;      // an administrator or a profile forces the key
        std::optional<bool> value;  // absent when missing or not a Boolean
        friend bool operator==(const Managed&, const Managed&) = default;
    };
    using Reader = std::function<Managed(std::string_view key)>;

    /// The reader of the system's preferences (forced values from the managed preferences), or
    /// the one a test put in place.
    static Reader systemReader();
    /// Puts `reader` in place for `systemReader()`; an empty one restores the system's.
    static void setSystemReaderForTesting(Reader reader);

    /// "EnableAssessment" forced true and "AllowIdentifiedDevelopers" forced false.
    static bool restrictsToAppStore(const Reader& read);
};

}  // namespace quellmark
