#pragma once
// The pair of versions a bundle states about itself, and the one rule every install route uses
// to ask whether a download goes backwards.
//
// `PayloadVersionPolicy::refusal` compares the download's snapshot with the installed copy's and
// words a refusal only when the download is plainly behind: versions that cannot be compared
// never refuse. `namesTheInstalledBuild` recognises a download that is just the installed build
// again while a newer version is on offer.
//
// The scanner's reading of a bundle's version (catalogue build labels, assembly and version
// files) lives above this area, in `scanning/ScannedVersionSnapshot`.
//
// Thread contract: values and static functions without state; any thread.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct BundleVersionSnapshot {
    /// The version shown to people (`CFBundleShortVersionString`); may be empty.
    std::string marketing;
    /// The build (`CFBundleVersion`); may be empty.
    std::string build;

    /// "Contents/Info.plist" of the bundle, in any property-list format: each version when it is
    /// text, else empty. Nothing when the file does not read or is not a dictionary.
    static std::optional<BundleVersionSnapshot> read(const std::filesystem::path& bundle);

    friend bool operator==(const BundleVersionSnapshot&, const BundleVersionSnapshot&) = default;
};

/// JSON: {"marketing": …, "build": …}; both keys required when reading (JsonDecodeError).
void to_json(nlohmann::json& j, const BundleVersionSnapshot& snapshot);
void from_json(const nlohmann::json& j, BundleVersionSnapshot& snapshot);

class PayloadVersionPolicy {
  public:
    PayloadVersionPolicy() = delete;

    /// Why the download (`incoming`) may not replace the installed copy because it is older, or
    /// nothing. With `sparkleBuild` a Sparkle build behind the installed one refuses first; then
    /// the marketing versions decide, then the builds, then builds written in parentheses in the
    /// marketing texts ("1.2 (345)").
    static std::optional<std::string> refusal(const BundleVersionSnapshot& incoming,
                                              const BundleVersionSnapshot& installed,
                                              bool sparkleBuild);

    /// The download states exactly the installed version and build (both non-empty) while the
    /// offered version's leading numbers are higher than the download's.
    static bool namesTheInstalledBuild(const BundleVersionSnapshot& incoming,
                                       const BundleVersionSnapshot& installed,
                                       std::string_view offered);

    /// The first run of ASCII digits and dots after leading letters and blanks, dots trimmed
    /// ("Version 2.5.1 (beta)" gives "2.5.1", "R2." gives "2", "beta" gives "").
    static std::string leadingNumbers(std::string_view text);

    /// "the download contains an older build (<incoming>) than installed (<installed>)".
    static std::string olderBuild(std::string_view incoming, std::string_view installed);
    /// "the download contains an older version (<incoming>) than installed (<installed>)".
    static std::string olderVersion(std::string_view incoming, std::string_view installed);
};

}  // namespace quellmark
