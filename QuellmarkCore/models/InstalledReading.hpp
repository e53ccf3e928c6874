#pragma once
// How an installed application is read against one release: which installed number the release
// is held against. Compared by case and payload.
// Thread contract: a plain value; any thread.

#include "QuellmarkCore/models/DateStamp.hpp"

#include <string>
#include <variant>

namespace quellmark {

struct InstalledReading {
    /// The application's part number lines up with the release; held against it.
    struct PartNumber {
        std::string number;
        friend bool operator==(const PartNumber&, const PartNumber&) = default;
    };
    /// The release is a date; held against the installed counterpart (or nothing).
    struct DateStampReading {
        DateStamp::Counterpart counterpart;
        friend bool operator==(const DateStampReading&, const DateStampReading&) = default;
    };
    /// The release adds one trailing number; the installed build supplies the matching one.
    struct TrailingBuildNumber {
        std::string released;
        std::string installed;
        friend bool operator==(const TrailingBuildNumber&, const TrailingBuildNumber&) = default;
    };
    /// A bare release number answered by an installed number.
    struct BareNumber {
        std::string number;
        friend bool operator==(const BareNumber&, const BareNumber&) = default;
    };
    /// The release follows the installed build's line.
    struct BuildLine {
        std::string build;
        friend bool operator==(const BuildLine&, const BuildLine&) = default;
    };
    /// Only builds can be compared: the release's build against the installed build.
    struct Builds {
        std::string release;
        friend bool operator==(const Builds&, const Builds&) = default;
    };
    /// The release version is a bundle build number.
    struct BundleBuild {
        friend bool operator==(const BundleBuild&, const BundleBuild&) = default;
    };
    /// The installed short version is the full version cut short; the bundle build holds it.
    struct TruncatedBuild {
        friend bool operator==(const TruncatedBuild&, const TruncatedBuild&) = default;
    };
    /// Plain marketing versions.
    struct Marketing {
        friend bool operator==(const Marketing&, const Marketing&) = default;
    };
    /// The installed version cannot be read.
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };

    using Case =
        std::variant<PartNumber, DateStampReading, TrailingBuildNumber, BareNumber, BuildLine,
                     Builds, BundleBuild, TruncatedBuild, Marketing, Unreadable>;
    Case value;

    template <class C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }
    friend bool operator==(const InstalledReading&, const InstalledReading&) = default;
};

}  // namespace quellmark
