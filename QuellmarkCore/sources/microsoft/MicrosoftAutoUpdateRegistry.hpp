#pragma once
// The applications Microsoft AutoUpdate keeps current on this Mac, read from its own preference
// files (read only): each one's AutoUpdate identifier, language, channel and Office activation
// kind, by the bundle's standardized path. The cache reads the files again only when one of them
// changed, so asking for the registry on every check costs one attribute read per file.
// Thread contract: the registry and registrations are values (any thread);
// `MicrosoftAutoUpdateRegistryCache::registry()` may be called from any thread at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct InstalledApp;

struct MicrosoftAppRegistration {
    /// File URL of the bundle, standardized.
    Url bundlePath;
    /// AutoUpdate's identifier of the application (the manifests' "Application ID"); never empty.
    std::string applicationID;
    /// Windows language identifier.
    std::int64_t lcid = 0;
    /// The application's own channel, else the file-wide one.
    std::optional<std::string> channelName;
    /// The Office activation kind; filters manifest packages.
    std::optional<std::string> activationLicense;
    friend bool operator==(const MicrosoftAppRegistration&,
                           const MicrosoftAppRegistration&) = default;
};

class MicrosoftAutoUpdateRegistry {
  public:
    MicrosoftAutoUpdateRegistry() = default;
    /// Reads and merges the files in order: a later file's registration of the same bundle wins,
    /// and the last file-wide channel that names a known channel fills every registration
    /// without a channel of its own.
    explicit MicrosoftAutoUpdateRegistry(const std::vector<std::filesystem::path>& preferenceFiles);

    /// "/Library/Preferences/com.microsoft.autoupdate2.plist" under the platform root.
    static std::filesystem::path systemPreferences();
    /// The same file name in the user's preferences folder.
    static std::filesystem::path userPreferences();

    /// The registration of the bundle at the application's standardized path.
    std::optional<MicrosoftAppRegistration> registration(const InstalledApp& app) const;

    /// Standardized bundle path (as this machine sees it) to registration.
    std::map<std::string, MicrosoftAppRegistration> byPath;
};

class MicrosoftAutoUpdateRegistryCache {
  public:
    using Stamp = std::optional<std::filesystem::file_time_type>;
    using ModificationDate = std::function<Stamp(const std::filesystem::path&)>;

    /// `modificationDate` defaults to the file's modification time, none when it cannot be read.
    explicit MicrosoftAutoUpdateRegistryCache(std::vector<std::filesystem::path> files,
                                              ModificationDate modificationDate = {});

    /// The registry for the files as they are now; read again only when a stamp changed.
    MicrosoftAutoUpdateRegistry registry();

  private:
    struct Reading {
        std::vector<Stamp> stamps;
        MicrosoftAutoUpdateRegistry registry;
    };

    const std::vector<std::filesystem::path> files_;
    const ModificationDate modificationDate_;
    std::mutex lock_;
    std::optional<Reading> cached_;
};

}  // namespace quellmark
