#include <array>
#include <cctype>
#include <utility>

#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/models/HomebrewMacOSName.hpp"
#include "QuellmarkCore/support/ComparisonResult.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

constexpr std::string_view kAppleSiliconArchitecture = "arm64";
constexpr std::string_view kIntelArchitecture = "x86_64";
constexpr std::string_view kAppleSiliconKeyPrefix = "arm64_";

const Cask::Variation* caskVariationAt(const Cask::CaskEntry& cask, const std::string& key) {
    if (!cask.variations) {
        return nullptr;
    }
    const auto it = cask.variations->find(key);
    return it == cask.variations->end() ? nullptr : &it->second;
}

// No fallback to another release or architecture: only the exact key for this Mac applies.
const Cask::Variation* variationForPlatform(const Cask::CaskEntry& cask,
                                            const Cask::Platform& platform) {
    if (platform.architecture == kAppleSiliconArchitecture) {
        return caskVariationAt(cask, std::string(kAppleSiliconKeyPrefix) + platform.macOSName);
    }
    return caskVariationAt(cask, platform.macOSName);
}

// The first non-empty run between commas ("1.9,100" is 1.9, ",7" is 7), or the whole text.
std::string caskVersionBeforeComma(const std::string& version) {
    std::size_t start = 0;
    while (start <= version.size()) {
        const auto comma = version.find(',', start);
        const auto end = comma == std::string::npos ? version.size() : comma;
        if (end > start) {
            return version.substr(start, end - start);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return version;
}

// A locale code of a cask's language list: language, then an optional script and region.
struct CaskLocale {
    std::string language;
    std::optional<std::string> script;
    std::optional<std::string> region;
    friend bool operator==(const CaskLocale&, const CaskLocale&) = default;
};

bool allCaskLocaleChars(std::string_view part, int (*test)(int)) {
    for (unsigned char c : part) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

std::optional<CaskLocale> caskLocale(std::string_view code) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto separator = code.find_first_of("-_", start);
        parts.emplace_back(code.substr(start, separator - start));
        if (separator == std::string_view::npos) {
            break;
        }
        start = separator + 1;
    }
    const auto& language = parts.front();
    if (language.size() < 2 || language.size() > 3 || !allCaskLocaleChars(language, isalpha) ||
        parts.size() > 3) {
        return std::nullopt;
    }
    CaskLocale locale;
    for (unsigned char c : language) {
        locale.language.push_back(static_cast<char>(std::tolower(c)));
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto part = parts[i];
        if (part.size() == 4 && allCaskLocaleChars(part, isalpha) && !locale.script &&
            !locale.region) {
            for (auto& c : part) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
            locale.script = part;
        } else if (((part.size() == 2 && allCaskLocaleChars(part, isalpha)) ||
                    (part.size() == 3 && allCaskLocaleChars(part, isdigit))) &&
                   !locale.region) {
            for (auto& c : part) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            locale.region = part;
        } else {
            return std::nullopt;
        }
    }
    return locale;
}

// Every part the code names agrees with the wanted locale (a bare "de" serves "de-AT").
bool caskLocaleCovers(const CaskLocale& code, const CaskLocale& wanted) {
    return code.language == wanted.language && (!code.script || code.script == wanted.script) &&
           (!code.region || code.region == wanted.region);
}

}  // namespace

Cask::Platform Cask::Platform::current(std::string architecture, int majorVersion,
                                       int minorVersion) {
    return {std::move(architecture), macOSNameForMajorVersion(majorVersion).value_or(""),
            std::to_string(majorVersion) + "." + std::to_string(minorVersion)};
}

std::optional<std::string> Cask::Platform::macOSNameForMajorVersion(int majorVersion) {
    return homebrewMacOSName(majorVersion);
}

Cask::ReleaseFacts Cask::CaskEntry::release(const Platform& platform,
                                            const std::optional<std::string>& language) const {
    const auto caskArch = depends_on ? depends_on->arch : std::nullopt;
    if (const auto* variation = variationForPlatform(*this, platform)) {
        // The variation's own requirement stands alone: the cask's may not hold for this Mac.
        return {variation->version.value_or(version), variation->url ? variation->url : url,
                variation->sha256 ? variation->sha256 : sha256,
                variation->depends_on ? variation->depends_on->macos : std::nullopt, caskArch};
    }
    ReleaseFacts facts{version, url, sha256, depends_on ? depends_on->macos : std::nullopt,
                       caskArch};
    const auto chosen = languageVariation(
        language_variations ? language_variations->all : std::vector<LanguageVariation>{},
        language);
    if (chosen && !chosen->isDefault) {
        facts.version = chosen->version.value_or(version);
        facts.url = chosen->url ? chosen->url : url;
        facts.sha256 = chosen->sha256 ? chosen->sha256 : sha256;
    }
    return facts;
}

std::optional<std::string> Cask::CaskEntry::versionNeedingAppleSilicon(
    const Platform& platform) const {
    if (platform.architecture != kIntelArchitecture || !variations || variations->empty()) {
        return std::nullopt;
    }
    const auto* intel = caskVariationAt(*this, platform.macOSName);
    if (intel == nullptr || !intel->skip_livecheck || !intel->skip_livecheck->isTrue ||
        !intel->version) {
        return std::nullopt;
    }
    const auto* appleSilicon =
        caskVariationAt(*this, std::string(kAppleSiliconKeyPrefix) + platform.macOSName);
    if (appleSilicon && appleSilicon->skip_livecheck && appleSilicon->skip_livecheck->isTrue) {
        return std::nullopt;
    }
    // Under Rosetta the Intel Mac runs the newer build too, so nothing is held back.
    const auto& rosetta = appleSilicon && appleSilicon->caveats_rosetta
                              ? appleSilicon->caveats_rosetta
                              : caveats_rosetta;
    if (rosetta && rosetta->isTrue) {
        return std::nullopt;
    }
    const auto candidate = caskVersionBeforeComma(
        appleSilicon && appleSilicon->version ? *appleSilicon->version : version);
    const auto intelVersion = caskVersionBeforeComma(*intel->version);
    if (AppVersion::isComparable(candidate) && AppVersion::isComparable(intelVersion) &&
        AppVersion::compare(candidate, intelVersion) == ComparisonResult::descending) {
        return candidate;
    }
    return std::nullopt;
}

std::optional<Cask::LanguageVariation> Cask::languageVariation(
    const std::vector<LanguageVariation>& variations, const std::optional<std::string>& language) {
    if (const auto wanted = language ? caskLocale(*language) : std::nullopt) {
        for (const auto& variation : variations) {
            for (const auto& code : variation.languages) {
                if (caskLocale(code) == wanted) {
                    return variation;
                }
            }
        }
        for (const auto& variation : variations) {
            for (const auto& code : variation.languages) {
                if (const auto locale = caskLocale(code);
                    locale && caskLocaleCovers(*locale, *wanted)) {
                    return variation;
                }
            }
        }
    }
    for (const auto& variation : variations) {
        if (variation.isDefault) {
            return variation;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
