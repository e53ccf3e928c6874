#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <stdexcept>

#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Json = nlohmann::json;
using Cask = HomebrewCaskSource;

// A text of the index that stands for a process or package of the application: dotted, and not
// one of Apple's own.
bool isCaskIdentifier(const std::string& text) {
    return text.find('.') != std::string::npos &&
           !unicode::lowercased(text).starts_with("com.apple.");
}

std::vector<std::string> caskIdentifiersOnly(std::vector<std::string> texts) {
    std::erase_if(texts, [](const std::string& text) { return !isCaskIdentifier(text); });
    return texts;
}

std::string caskPathLastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return std::string(
        slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

std::string caskPathParent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string caskPathExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// A list whose every element is a text; nothing when the value is anything else.
std::optional<std::vector<std::string>> caskTextList(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (const auto& element : value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// A stanza value given as one text or as a list of texts; anything else reads as none.
std::vector<std::string> stanzaTexts(const Json& object, std::string_view key) {
    const auto* value = json::detail::member(object, key);
    if (value == nullptr) {
        return {};
    }
    if (value->is_string()) {
        return {value->get<std::string>()};
    }
    return caskTextList(*value).value_or(std::vector<std::string>{});
}

Cask::AppArtifact appArtifactDecoding(const Json& value) {
    if (value.is_string()) {
        return {value.get<std::string>(), false};
    }
    if (!value.is_object()) {
        throw JsonDecodeError({}, "An application artifact is neither a name nor an object.");
    }
    std::string target;
    for (const auto& [key, element] : value.items()) {
        if (!element.is_string()) {
            throw JsonDecodeError(key, "An application artifact holds a value that is not text.");
        }
        if (key == "target") {
            target = element.get<std::string>();
        }
    }
    return {std::move(target), true};
}

// The list under `key`, or nothing when it is absent or one element is unreadable.
std::optional<std::vector<Cask::AppArtifact>> appArtifactList(const Json* object,
                                                              std::string_view key) {
    const auto* value = object == nullptr ? nullptr : json::detail::member(*object, key);
    if (value == nullptr || value->is_null() || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<Cask::AppArtifact> elements;
    try {
        for (const auto& element : *value) {
            elements.push_back(appArtifactDecoding(element));
        }
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
    return elements;
}

Cask::Stanza stanzaDecoding(const Json& value) {
    Cask::Stanza stanza;
    if (!value.is_object()) {
        return stanza;
    }
    for (const char* key : {"quit", "launchctl", "login_item"}) {
        auto texts = stanzaTexts(value, key);
        stanza.processIDs.insert(stanza.processIDs.end(), texts.begin(), texts.end());
    }
    stanza.processIDs = caskIdentifiersOnly(std::move(stanza.processIDs));
    stanza.quitIDs = caskIdentifiersOnly(stanzaTexts(value, "quit"));
    stanza.packageIDs = caskIdentifiersOnly(stanzaTexts(value, "pkgutil"));
    stanza.trash = stanzaTexts(value, "trash");
    stanza.delete_ = stanzaTexts(value, "delete");
    return stanza;
}

std::vector<Cask::Stanza> stanzaList(const Json* object, std::string_view key) {
    const auto* value = object == nullptr ? nullptr : json::detail::member(*object, key);
    if (value == nullptr || !value->is_array()) {
        return {};
    }
    std::vector<Cask::Stanza> stanzas;
    for (const auto& element : *value) {
        stanzas.push_back(stanzaDecoding(element));
    }
    return stanzas;
}

bool hasAnyKey(const Json* object, std::initializer_list<std::string_view> keys) {
    if (object == nullptr) {
        return false;
    }
    for (auto key : keys) {
        if (object->contains(key)) {
            return true;
        }
    }
    return false;
}

Cask::Flag flagDecoding(const Json& value) {
    return {value.is_boolean() && value.get<bool>()};
}

std::optional<Cask::Flag> optionalFlag(const Json& object, std::string_view key) {
    const auto* value = json::detail::member(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return flagDecoding(*value);
}

Cask::DependsOn dependsOnDecoding(const Json& value) {
    Cask::DependsOn dependsOn;
    if (!value.is_object()) {
        return dependsOn;
    }
    if (const auto* macos = json::detail::member(value, "macos");
        macos != nullptr && macos->is_object()) {
        std::map<std::string, std::vector<std::string>> requirement;
        bool readable = true;
        for (const auto& [op, versions] : macos->items()) {
            auto texts = caskTextList(versions);
            if (!texts) {
                readable = false;
                break;
            }
            requirement.emplace(op, std::move(*texts));
        }
        if (readable) {
            dependsOn.macos = std::move(requirement);
        }
    }
    if (const auto* arch = json::detail::member(value, "arch");
        arch != nullptr && arch->is_array()) {
        std::vector<std::string> types;
        bool readable = true;
        for (const auto& element : *arch) {
            const auto* type = json::detail::member(element, "type");
            if (!element.is_object() ||
                (type != nullptr && !type->is_null() && !type->is_string())) {
                readable = false;
                break;
            }
            if (type != nullptr && type->is_string()) {
                types.push_back(type->get<std::string>());
            }
        }
        if (readable) {
            dependsOn.arch = std::move(types);
        }
    }
    return dependsOn;
}

std::optional<Cask::DependsOn> optionalDependsOn(const Json& object) {
    const auto* value = json::detail::member(object, "depends_on");
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return dependsOnDecoding(*value);
}

Cask::Variation variationDecoding(const Json& value) {
    if (!value.is_object()) {
        throw JsonDecodeError("variations", "A cask variation is not an object.");
    }
    Cask::Variation variation;
    variation.version = json::optionalStrict<std::string>(value, "version");
    variation.url = json::optionalStrict<std::string>(value, "url");
    variation.sha256 = json::optionalStrict<std::string>(value, "sha256");
    variation.depends_on = optionalDependsOn(value);
    variation.skip_livecheck = optionalFlag(value, "skip_livecheck");
    variation.caveats_rosetta = optionalFlag(value, "caveats_rosetta");
    return variation;
}

Cask::LanguageVariation languageVariationDecoding(const Json& value) {
    Cask::LanguageVariation variation;
    if (!value.is_object()) {
        return variation;
    }
    if (const auto* languages = json::detail::member(value, "languages")) {
        variation.languages = caskTextList(*languages).value_or(std::vector<std::string>{});
    }
    variation.isDefault = json::valueOr<bool>(value, "default", false);
    variation.value = json::optional<std::string>(value, "value");
    variation.version = json::optional<std::string>(value, "version");
    variation.url = json::optional<std::string>(value, "url");
    variation.sha256 = json::optional<std::string>(value, "sha256");
    return variation;
}

// The phrase for a retirement reason code; unknown codes are shown as their words.
std::string retirementPhrase(const std::optional<std::string>& code) {
    if (!code || code->empty()) {
        return tr("Homebrew gave no reason");
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPhrases{{
        {"fails_gatekeeper_check", "it fails Apple's Gatekeeper check"},
        {"discontinued", "the developer discontinued it"},
        {"unmaintained", "it is unmaintained"},
        {"no_longer_available", "it is no longer available"},
        {"no_longer_meets_criteria", "it no longer meets Homebrew's criteria"},
    }};
    for (const auto& [known, phrase] : kPhrases) {
        if (*code == known) {
            return tr(phrase);
        }
    }
    std::string words = *code;
    std::replace(words.begin(), words.end(), '_', ' ');
    return words;
}

struct CaskRetirement {
    bool disabled = false;
    const std::optional<std::string>* date = nullptr;
    const std::optional<std::string>* reason = nullptr;
};

std::optional<CaskRetirement> retirementInForce(const Cask::CaskEntry& cask) {
    if (cask.disabled.value_or(false)) {
        return CaskRetirement{true, &cask.disable_date, &cask.disable_reason};
    }
    if (cask.deprecated.value_or(false)) {
        return CaskRetirement{false, &cask.deprecation_date, &cask.deprecation_reason};
    }
    return std::nullopt;
}

}  // namespace

Cask::Artifact Cask::Artifact::decoding(const nlohmann::json& element) {
    Artifact artifact;
    const Json* object = element.is_object() ? &element : nullptr;
    artifact.screenSavers = bundleNames(object, "screen_saver", "saver");
    artifact.prefPanes = bundleNames(object, "prefpane", "prefpane");

    const auto apps = appArtifactList(object, "app");
    const std::vector<AppArtifact> elements = apps.value_or(std::vector<AppArtifact>{});
    if (apps) {
        artifact.app.emplace();
        for (const auto& app : elements) {
            artifact.app->push_back(app.fileName);
        }
    }
    artifact.appTargets = appTargetsOf(elements);
    for (const auto& app : elements) {
        if (!app.isTarget) {
            if (auto name = caskPathLastComponent(app.fileName); !name.empty()) {
                artifact.shippedApps.push_back(std::move(name));
            }
        }
    }
    artifact.installsPackage = hasAnyKey(object, {"pkg", "installer"});

    const auto uninstall = stanzaList(object, "uninstall");
    for (const auto& stanza : uninstall) {
        artifact.strongIDs.insert(artifact.strongIDs.end(), stanza.processIDs.begin(),
                                  stanza.processIDs.end());
        artifact.quitIDs.insert(artifact.quitIDs.end(), stanza.quitIDs.begin(),
                                stanza.quitIDs.end());
        artifact.weakIDs.insert(artifact.weakIDs.end(), stanza.packageIDs.begin(),
                                stanza.packageIDs.end());
        artifact.packageIDs.insert(artifact.packageIDs.end(), stanza.packageIDs.begin(),
                                   stanza.packageIDs.end());
    }
    for (const auto& stanza : stanzaList(object, "zap")) {
        for (const auto& path : stanza.trash) {
            auto identifier = CaskIdentity::identifier(path);
            if (!identifier) {
                continue;
            }
            const auto dots = std::count(identifier->begin(), identifier->end(), '.');
            if (dots >= 2) {
                artifact.weakIDs.push_back(std::move(*identifier));
            } else if (dots == 1) {
                artifact.nameBoundIDs.push_back(std::move(*identifier));
            }
        }
    }
    for (const auto& stanza : uninstall) {
        for (const auto& path : stanza.delete_) {
            auto name = caskPathLastComponent(path);
            // An application inside another bundle is a part of it, not one the cask installs.
            if (unicode::lowercased(name).ends_with(".app") &&
                unicode::lowercased(caskPathParent(path)).find(".app/") == std::string::npos) {
                artifact.installedAppNames.push_back(std::move(name));
            }
        }
    }
    artifact.canLeaveAnApp = hasAnyKey(object, {"app", "suite", "pkg", "installer", "artifact"});
    return artifact;
}

std::vector<std::string> Cask::Artifact::bundleNames(const nlohmann::json* object,
                                                     std::string_view key,
                                                     std::string_view fileExtension) {
    if (object == nullptr) {
        return {};
    }
    const auto elements = appArtifactList(object, key);
    if (!elements) {
        return {};
    }
    std::vector<std::string> candidates;
    for (const auto& element : *elements) {
        candidates.push_back(element.fileName);
    }
    if (auto target = json::optional<std::string>(*object, "target")) {
        candidates.push_back(std::move(*target));
    }
    std::vector<std::string> names;
    for (const auto& candidate : candidates) {
        auto name = caskPathLastComponent(candidate);
        if (unicode::lowercased(caskPathExtension(name)) == fileExtension) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::vector<std::string> Cask::Artifact::appTargetsOf(const std::vector<AppArtifact>& elements) {
    std::optional<std::string> candidate;
    for (const auto& element : elements) {
        if (element.isTarget && !element.fileName.empty()) {
            candidate = element.fileName;
            break;
        }
    }
    if (!candidate) {
        for (const auto& element : elements) {
            if (!element.isTarget) {
                candidate = caskPathLastComponent(element.fileName);
                break;
            }
        }
    }
    if (!candidate || candidate->empty()) {
        return {};
    }
    if (candidate->starts_with('/')) {
        return {*candidate};
    }
    return {"/Applications/" + *candidate};
}

Cask::CaskEntry Cask::CaskEntry::decoding(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw JsonDecodeError({}, "A cask is not an object.");
    }
    CaskEntry cask;
    cask.token = json::required<std::string>(object, "token");
    cask.version = json::required<std::string>(object, "version");
    if (const auto* names = json::detail::member(object, "name");
        names != nullptr && !names->is_null()) {
        cask.name = caskTextList(*names);
        if (!cask.name) {
            throw JsonDecodeError("name", "The cask's names are not a list of texts.");
        }
    }
    cask.url = json::optionalStrict<std::string>(object, "url");
    cask.homepage = json::optionalStrict<std::string>(object, "homepage");
    cask.sha256 = json::optionalStrict<std::string>(object, "sha256");
    cask.auto_updates = json::optionalStrict<bool>(object, "auto_updates");
    if (const auto* artifacts = json::detail::member(object, "artifacts");
        artifacts != nullptr && !artifacts->is_null()) {
        if (!artifacts->is_array()) {
            throw JsonDecodeError("artifacts", "The cask's artifacts are not a list.");
        }
        cask.artifacts.emplace();
        for (const auto& element : *artifacts) {
            cask.artifacts->push_back(Artifact::decoding(element));
        }
    }
    cask.disabled = json::optionalStrict<bool>(object, "disabled");
    cask.deprecated = json::optionalStrict<bool>(object, "deprecated");
    cask.disable_date = json::optionalStrict<std::string>(object, "disable_date");
    cask.disable_reason = json::optionalStrict<std::string>(object, "disable_reason");
    cask.deprecation_date = json::optionalStrict<std::string>(object, "deprecation_date");
    cask.deprecation_reason = json::optionalStrict<std::string>(object, "deprecation_reason");
    if (const auto* variations = json::detail::member(object, "variations");
        variations != nullptr && !variations->is_null()) {
        if (!variations->is_object()) {
            throw JsonDecodeError("variations", "The cask's variations are not an object.");
        }
        cask.variations.emplace();
        for (const auto& [key, value] : variations->items()) {
            cask.variations->emplace(key, variationDecoding(value));
        }
    }
    cask.caveats_rosetta = optionalFlag(object, "caveats_rosetta");
    if (const auto* languages = json::detail::member(object, "language_variations");
        languages != nullptr && !languages->is_null()) {
        LanguageVariations all;
        if (languages->is_array()) {
            for (const auto& element : *languages) {
                all.all.push_back(languageVariationDecoding(element));
            }
        }
        cask.language_variations = std::move(all);
    }
    cask.depends_on = optionalDependsOn(object);
    return cask;
}

bool Cask::CaskEntry::retiredForGatekeeper() const {
    const auto retirement = retirementInForce(*this);
    return retirement && *retirement->reason == "fails_gatekeeper_check";
}

std::optional<std::string> Cask::CaskEntry::retirementReason() const {
    const auto retirement = retirementInForce(*this);
    if (!retirement) {
        return std::nullopt;
    }
    const auto phrase = retirementPhrase(*retirement->reason);
    const auto& date = *retirement->date;
    if (retirement->disabled) {
        return date ? tr("Homebrew stopped distributing this on ") + *date + ": " + phrase
                    : tr("Homebrew stopped distributing this: ") + phrase;
    }
    return date ? tr("Homebrew deprecated this on ") + *date + ": " + phrase
                : tr("Homebrew deprecated this: ") + phrase;
}

std::vector<Cask::CaskEntry> Cask::decodeIndex(std::string_view text) {
    const auto document = json::parse(text);
    if (!document || !document->is_array()) {
        throw JsonDecodeError({}, "The cask index is not a list of casks.");
    }
    std::vector<CaskEntry> casks;
    casks.reserve(document->size());
    for (std::size_t index = 0; index < document->size(); ++index) {
        const auto& object = (*document)[index];
        try {
            casks.push_back(CaskEntry::decoding(object));
        } catch (const JsonDecodeError& error) {
            const auto token = json::optional<std::string>(object, "token");
            // The whole list fails; naming the cask lets a bad publication be traced.
            Log::category("homebrew")
                .error("cask index entry {} ({}) is unreadable at {}: {}", index,
                       token.value_or("no token"), error.key(), error.what());
            throw JsonDecodeError(error.key(),
                                  "The cask " + token.value_or("#" + std::to_string(index)) +
                                      " in the cask index is unreadable: " + error.what());
        }
    }
    return casks;
}

std::optional<std::string> CaskIdentity::identifier(std::string_view trashPath) {
    // A constant pattern: failing to compile it is a programming error.
    static const Regex pattern = [] {
        auto compiled = Regex::compile(trashPattern);
        if (!compiled) {
            throw std::logic_error("the trash-path pattern does not compile");
        }
        return *compiled;
    }();
    const auto match = pattern.firstMatch(trashPath);
    if (!match || match->groups.size() < 2 || !match->groups[1]) {
        return std::nullopt;
    }
    std::string candidate = *match->groups[1];
    for (std::string_view suffix : {".plist", ".savedState", ".binarycookies"}) {
        if (candidate.ends_with(suffix)) {
            candidate.resize(candidate.size() - suffix.size());
        }
    }
    if (unicode::lowercased(candidate).starts_with("com.apple.")) {
        return std::nullopt;
    }
    return candidate;
}

}  // namespace quellmark
