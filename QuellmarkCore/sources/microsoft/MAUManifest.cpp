#include "QuellmarkCore/sources/microsoft/MAUManifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

std::vector<std::string_view> splitKeepingEmptyForManifest(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool allAsciiDigitsForManifest(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Dotted numbers with at least `minimumParts` parts, every part ASCII digits.
std::optional<std::vector<std::string_view>> numericPartsForManifest(std::string_view text,
                                                                     std::size_t minimumParts) {
    auto parts = splitKeepingEmptyForManifest(text, '.');
    if (parts.size() < minimumParts)
        return std::nullopt;
    for (const auto part : parts) {
        if (!allAsciiDigitsForManifest(part))
            return std::nullopt;
    }
    return parts;
}

// What may go into a manifest address unescaped: letters and numbers of any script, "." and "-",
// never "..", so that no input can leave the channel's folder.
bool isAddressComponentForManifest(std::string_view text) {
    if (text.empty() || text.find("..") != std::string_view::npos)
        return false;
    for (const char32_t c : unicode::codePoints(text)) {
        if (c == U'.' || c == U'-')
            continue;
        if (c == 0xFFFD || !(unicode::isLetter(c) || unicode::isNumberCharacter(c)))
            return false;
    }
    return true;
}

std::optional<Url> documentURLForManifest(std::string_view applicationID, std::int64_t lcid,
                                          std::string_view channelGUID, std::string_view suffix) {
    if (!isAddressComponentForManifest(applicationID) ||
        !isAddressComponentForManifest(channelGUID) || lcid < 1 || lcid > 65535) {
        return std::nullopt;
    }
    return Url::parse(fmt::format("https://{}/mro1cdnstorage/{}/MacAutoupdate/{:04x}{}{}",
                                  MAUManifest::manifestHost, channelGUID, lcid, applicationID,
                                  suffix));
}

std::optional<std::int64_t> integerForManifest(const plist::Value* value) {
    if (value == nullptr)
        return std::nullopt;
    if (const auto* integer = value->as<std::int64_t>())
        return *integer;
    if (const auto* real = value->as<double>()) {
        // Only a value that a 64-bit integer holds; anything else counts as missing.
        if (!(*real > -9.2e18 && *real < 9.2e18))
            return std::nullopt;
        return static_cast<std::int64_t>(*real);
    }
    return std::nullopt;
}

std::optional<MAUManifestEntry> entryOfManifest(const plist::Dictionary& dictionary) {
    const plist::Value value{dictionary};
    const auto* applicationID = value.string("Application ID");
    const auto* updateVersion = value.string("Update Version");
    if (applicationID == nullptr || updateVersion == nullptr || updateVersion->empty()) {
        return std::nullopt;
    }
    const auto* locationText = value.string("Location");
    // The scheme must be written exactly "https"; the parser would lower-case it.
    if (locationText == nullptr || !locationText->starts_with("https:"))
        return std::nullopt;
    const auto location = Url::parse(*locationText);
    if (!location || location->scheme() != "https" ||
        !MAUManifest::isPayloadHost(location->host())) {
        return std::nullopt;
    }
    const std::string* minimumOS = value.string("Minimum OS");
    if (minimumOS == nullptr)
        minimumOS = value.string("Minimum OS Version");
    if (minimumOS == nullptr)
        return std::nullopt;

    MAUManifestEntry entry;
    entry.applicationID = *applicationID;
    entry.updateVersion = *updateVersion;
    entry.location = *location;
    entry.minimumOS = *minimumOS;
    // "Size" is in whole kilobytes; a size whose byte count does not fit is as good as unknown.
    if (const auto kilobytes = integerForManifest(value.find("Size"))) {
        std::int64_t bytes = 0;
        if (!__builtin_mul_overflow(*kilobytes, std::int64_t{1024}, &bytes)) {
            entry.sizeBytes = bytes;
        }
    }
    if (const auto* filter = value.find("app specific update filter")) {
        if (const auto* kinds = filter->find("OfficeActivationLicense")) {
            if (const auto* array = kinds->as<plist::Array>()) {
                std::vector<std::string> licenses;
                bool allText = true;
                for (const auto& kind : *array) {
                    if (const auto* text = kind.as<std::string>()) {
                        licenses.push_back(*text);
                    } else {
                        allText = false;
                    }
                }
                if (allText)
                    entry.licenseFilter = std::move(licenses);
            }
        }
    }
    if (const auto* baseline = value.string("Baseline Version"))
        entry.baselineVersion = *baseline;
    if (const auto* payload = value.string("Payload")) {
        entry.payload = *payload;
    } else {
        entry.payload = location->lastPathComponent();
    }
    entry.order = integerForManifest(value.find("RelativeDictionaryOrder"))
                      .value_or(std::numeric_limits<std::int64_t>::max());
    if (const auto* title = value.string("Title"))
        entry.title = *title;
    if (const auto* type = value.string("UpdaterFileType"))
        entry.updaterFileType = unicode::lowercased(*type);
    return entry;
}

}  // namespace

MAUManifestError::MAUManifestError(Kind kind, std::string sentence, std::string channelName)
    : KindedError(kind, std::move(sentence)), channelName_(std::move(channelName)) {}

MAUManifestError MAUManifestError::unknownChannel(std::string name) {
    auto sentence =
        fmt::format("this app is on the {} channel, which Quellmark does not know", name);
    return MAUManifestError(Kind::unknownChannel, std::move(sentence), std::move(name));
}

MAUManifestError MAUManifestError::invalidManifest() {
    return MAUManifestError(Kind::invalidManifest, "Microsoft's manifest could not be read", {});
}

std::optional<std::string> MAUManifestEntry::marketingVersion() const {
    return MAUManifest::marketingVersion(title, updateVersion);
}

std::optional<Url> MAUManifest::checkURL(std::string_view applicationID, std::int64_t lcid,
                                         std::string_view channelGUID) {
    return documentURLForManifest(applicationID, lcid, channelGUID, "-chk.xml");
}

std::optional<Url> MAUManifest::manifestURL(std::string_view applicationID, std::int64_t lcid,
                                            std::string_view channelGUID,
                                            std::optional<std::string_view> version) {
    if (!version)
        return documentURLForManifest(applicationID, lcid, channelGUID, ".xml");
    if (!isAddressComponentForManifest(*version))
        return std::nullopt;
    return documentURLForManifest(applicationID, lcid, channelGUID,
                                  fmt::format("_{}.xml", *version));
}

MAUCheck MAUManifest::parseCheck(std::string_view bytes) {
    const auto root = plist::parse(bytes);
    if (!root || !root->is<plist::Dictionary>())
        throw MAUManifestError::invalidManifest();
    const auto* applicationID = root->string("Application ID");
    const auto* updateVersion = root->string("Update Version");
    if (applicationID == nullptr || updateVersion == nullptr || updateVersion->empty()) {
        throw MAUManifestError::invalidManifest();
    }
    bool versioned = false;
    if (const auto* flag = root->find("VersionedManifests")) {
        if (const auto* value = flag->as<bool>())
            versioned = *value;
    }
    return MAUCheck{*applicationID, *updateVersion, versioned};
}

std::vector<MAUManifestEntry> MAUManifest::parseEntries(std::string_view bytes) {
    const auto root = plist::parse(bytes);
    const auto* array = root ? root->as<plist::Array>() : nullptr;
    if (array == nullptr)
        throw MAUManifestError::invalidManifest();
    std::vector<MAUManifestEntry> entries;
    for (const auto& element : *array) {
        const auto* dictionary = element.as<plist::Dictionary>();
        if (dictionary == nullptr)
            throw MAUManifestError::invalidManifest();
        if (auto entry = entryOfManifest(*dictionary))
            entries.push_back(std::move(*entry));
    }
    if (entries.empty())
        throw MAUManifestError::invalidManifest();
    return entries;
}

bool MAUManifest::isPayloadHost(std::optional<std::string_view> host) {
    if (!host)
        return false;
    std::string lower(*host);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    for (const auto label : splitKeepingEmptyForManifest(lower, '.')) {
        if (label.empty())
            return false;
        for (const char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        }
    }
    const std::string_view name = lower;
    return name == payloadDomain || name == officePayloadHost ||
           (name.size() > payloadDomain.size() && name.ends_with(payloadDomain) &&
            name[name.size() - payloadDomain.size() - 1] == '.');
}

std::optional<MAUManifestEntry> MAUManifest::newestInstallable(
    const std::vector<MAUManifestEntry>& entries, std::string_view applicationID,
    std::string_view runningOS, std::optional<std::string_view> activationLicense) {
    const MAUManifestEntry* best = nullptr;
    for (const auto& entry : entries) {
        if (entry.applicationID != applicationID || entry.baselineVersion ||
            entry.updaterFileType != "pkg" ||
            AppVersion::compare(entry.minimumOS, runningOS) == ComparisonResult::descending) {
            continue;
        }
        if (activationLicense && entry.licenseFilter &&
            std::find(entry.licenseFilter->begin(), entry.licenseFilter->end(),
                      *activationLicense) == entry.licenseFilter->end()) {
            continue;
        }
        if (best == nullptr || entry.order < best->order ||
            (entry.order == best->order &&
             AppVersion::compare(entry.updateVersion, best->updateVersion) ==
                 ComparisonResult::descending)) {
            best = &entry;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

std::optional<std::string> MAUManifest::marketingVersion(std::string_view title,
                                                         std::string_view updateVersion) {
    const auto trimmed = unicode::trimWhitespace(title);
    if (!trimmed.ends_with(')'))
        return std::nullopt;
    const auto open = trimmed.rfind('(');
    if (open == std::string::npos)
        return std::nullopt;
    const std::string_view whole = trimmed;
    const auto build = whole.substr(open + 1, whole.size() - open - 2);
    const auto head = unicode::trimWhitespace(whole.substr(0, open));
    std::string_view candidate;
    for (const auto piece : splitKeepingEmptyForManifest(head, ' ')) {
        if (!piece.empty())
            candidate = piece;
    }
    if (candidate.empty())
        return std::nullopt;
    const auto candidateParts = numericPartsForManifest(candidate, 2);
    const auto updateParts = numericPartsForManifest(updateVersion, 3);
    if (!candidateParts || !updateParts || !allAsciiDigitsForManifest(build) ||
        build != updateParts->back() || (*candidateParts)[0] != (*updateParts)[0] ||
        (*candidateParts)[1] != (*updateParts)[1]) {
        return std::nullopt;
    }
    return std::string(candidate);
}

}  // namespace quellmark
