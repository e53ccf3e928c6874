#pragma once
// The full application version that an install4j application records in its installation
// parameters file (".install4j/i4jparams.conf", XML), which can say more than the bundle's short
// version: a build in parentheses, or a version the bundle form cut or padded to three numbers.
// The record counts only when its application identifier is the bundle's "i4j.appId" and the
// bundle's short version is the one install4j derives from it.
//
// Files are untrusted: at most 64 KiB of the parameters file and 256 KiB of the launcher
// configuration are read; the XML is parsed by libxml2 with network access, DTD loading and entity
// substitution off, and the parse stops at the first "general" element.
//
// Thread contract: static pure functions; any thread (each parse has its own state).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/platform/PropertyList.hpp"

namespace quellmark {

class Install4jVersion {
  public:
    Install4jVersion() = delete;

    struct ApplicationRecord {
        std::string id;
        std::string version;
        friend bool operator==(const ApplicationRecord&, const ApplicationRecord&) = default;
    };

    static constexpr std::size_t kMaxParametersBytes = 65536;
    static constexpr std::uintmax_t kMaxLauncherConfigBytes = 262144;

    /// Reads the bundle's Info.plist itself, then as below.
    static std::optional<std::string> recordedVersion(const std::filesystem::path& bundle);
    /// The version to use instead of the stated one, or nullopt.
    static std::optional<std::string> recordedVersion(const std::filesystem::path& bundle,
                                                      const plist::Dictionary& infoPlist);

    /// The folder "i4j.baseDir" leads to ("." and ".." steps only, from the bundle when it starts
    /// with "$APP_PACKAGE", else from the bundle's folder), or Contents/Resources/app when only
    /// "i4j.launcherDir" is set; nullopt otherwise and for single-bundle installs.
    static std::optional<std::filesystem::path> installationRoot(
        const std::filesystem::path& bundle, const plist::Dictionary& infoPlist);
    /// The installation parameters file, only when something exists at its path.
    static std::optional<std::filesystem::path> parametersFile(const std::filesystem::path& bundle,
                                                               const plist::Dictionary& infoPlist);

    static std::optional<ApplicationRecord> applicationRecord(const std::filesystem::path& file);
    static std::optional<ApplicationRecord> applicationRecordInParameters(std::string_view bytes);

    /// "2024", "7.1", "10.0.3": "."-separated runs of 0-9, none empty.
    static bool isPlainNumber(std::string_view text);
    /// The short version install4j derives: three numbers ("2024.1" -> "2024.1.0").
    static std::string bundleShortVersion(std::string_view applicationVersion);
    /// "2.3.1" or "Build (2.3.1)" -> "2.3.1"; nullopt for other forms.
    static std::optional<std::string> readableVersion(std::string_view applicationVersion);

    /// The text after "10118=" in Contents/Resources/i4jlauncher.config.
    static std::optional<std::string> versionLine(const std::filesystem::path& bundle);
    /// "Version 2.3.1" or "Build 2.3.1" -> "2.3.1".
    static std::optional<std::string> readableVersionInLine(std::string_view line);

    /// Only ASCII letters, digits, ".", "_" and "-" (the empty text too).
    static bool isVersionToken(std::string_view text);
};

}  // namespace quellmark
