#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateRegistry.hpp"

#include <charconv>
#include <system_error>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"

namespace quellmark {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAutoUpdatePreferencesName = "com.microsoft.autoupdate2.plist";

// An integer, or a whole string of base-10 digits with an optional sign; nothing else.
std::optional<std::int64_t> integerOfRegistration(const plist::Value* value) {
    if (value == nullptr)
        return std::nullopt;
    if (const auto* integer = value->as<std::int64_t>())
        return *integer;
    const auto* text = value->as<std::string>();
    if (text == nullptr || text->empty())
        return std::nullopt;
    std::string_view digits = *text;
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || negative)
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    // from_chars takes the sign itself; a "+" it would refuse is already gone.
    const std::string signedDigits = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t result = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), result);
    if (error != std::errc{} || end != signedDigits.data() + signedDigits.size()) {
        return std::nullopt;
    }
    return result;
}

std::string registryKeyOf(const fs::path& macPath) {
    return paths::standardized(paths::rooted(macPath)).string();
}

struct PreferenceFileReading {
    std::map<std::string, MicrosoftAppRegistration> apps;
    std::optional<std::string> macChannel;
};

PreferenceFileReading readAutoUpdatePreferences(const fs::path& file) {
    PreferenceFileReading reading;
    const auto root = plist::readDictionary(file);
    if (!root)
        return reading;
    const plist::Value rootValue{*root};
    static const plist::Dictionary noCustomPrefs;
    const auto* customFound = rootValue.find("AppCustomPref");
    const auto* customPrefs = customFound ? customFound->as<plist::Dictionary>() : nullptr;
    if (customPrefs == nullptr)
        customPrefs = &noCustomPrefs;

    for (const char* listKey : {"ApplicationsSystem", "Applications"}) {
        const auto* listValue = rootValue.find(listKey);
        const auto* list = listValue ? listValue->as<plist::Dictionary>() : nullptr;
        if (list == nullptr)
            continue;
        for (const auto& [bundlePath, value] : *list) {
            const auto* applicationID = value.string("Application ID");
            const auto lcid = integerOfRegistration(value.find("LCID"));
            if (!value.is<plist::Dictionary>() || applicationID == nullptr ||
                applicationID->empty() || !lcid) {
                continue;
            }
            // AutoUpdate itself and its helpers live under Application Support; they are not
            // the applications it updates.
            if (!bundlePath.ends_with(".app") ||
                bundlePath.starts_with("/Library/Application Support/")) {
                continue;
            }
            std::optional<std::string> activation;
            if (const auto custom = customPrefs->find(bundlePath); custom != customPrefs->end()) {
                if (const auto* kind = custom->second.string("OfficeActivationLicense")) {
                    activation = *kind;
                }
            }
            const auto key = registryKeyOf(bundlePath);
            std::optional<std::string> channel;
            if (const auto* name = value.string("ChannelName"))
                channel = *name;
            reading.apps[key] = MicrosoftAppRegistration{Url::fileUrl(key), *applicationID, *lcid,
                                                         std::move(channel), std::move(activation)};
        }
    }
    if (const auto* channel = rootValue.string("ChannelName"); channel && !channel->empty()) {
        reading.macChannel = *channel;
    }
    return reading;
}

MicrosoftAutoUpdateRegistryCache::Stamp modificationStampOfFile(const fs::path& file) {
    std::error_code error;
    const auto time = fs::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return time;
}

}  // namespace

MicrosoftAutoUpdateRegistry::MicrosoftAutoUpdateRegistry(
    const std::vector<fs::path>& preferenceFiles) {
    std::optional<std::string> macChannel;
    for (const auto& file : preferenceFiles) {
        auto reading = readAutoUpdatePreferences(file);
        for (auto& [key, registration] : reading.apps) {
            byPath.insert_or_assign(key, std::move(registration));
        }
        if (reading.macChannel)
            macChannel = std::move(reading.macChannel);
    }
    // A file-wide channel the program does not know would mislead every application; leave them.
    if (macChannel && MicrosoftUpdateChannelID::guid(*macChannel)) {
        for (auto& [key, registration] : byPath) {
            if (!registration.channelName)
                registration.channelName = macChannel;
        }
    }
}

fs::path MicrosoftAutoUpdateRegistry::systemPreferences() {
    return paths::rooted(fs::path("/Library/Preferences") / kAutoUpdatePreferencesName);
}

fs::path MicrosoftAutoUpdateRegistry::userPreferences() {
    return paths::userPreferences() / kAutoUpdatePreferencesName;
}

std::optional<MicrosoftAppRegistration> MicrosoftAutoUpdateRegistry::registration(
    const InstalledApp& app) const {
    if (!app.path.isFileUrl())
        return std::nullopt;
    const auto found = byPath.find(paths::standardized(app.path.filePath()).string());
    if (found == byPath.end())
        return std::nullopt;
    return found->second;
}

MicrosoftAutoUpdateRegistryCache::MicrosoftAutoUpdateRegistryCache(
    std::vector<fs::path> files, ModificationDate modificationDate)
    : files_(std::move(files)),
      modificationDate_(modificationDate ? std::move(modificationDate)
                                         : ModificationDate(modificationStampOfFile)) {}

MicrosoftAutoUpdateRegistry MicrosoftAutoUpdateRegistryCache::registry() {
    std::vector<Stamp> stamps;
    stamps.reserve(files_.size());
    for (const auto& file : files_)
        stamps.push_back(modificationDate_(file));

    std::lock_guard guard(lock_);
    if (cached_ && cached_->stamps == stamps)
        return cached_->registry;
    // Read under the lock so two callers that both see a change read the files one at a time.
    cached_ = Reading{std::move(stamps), MicrosoftAutoUpdateRegistry(files_)};
    return cached_->registry;
}

}  // namespace quellmark
