#include "QuellmarkCore/homebrew/InfoPayload.hpp"
#include "QuellmarkCore/models/HomebrewMacOSName.hpp"

#include <array>
#include <utility>

#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Json = nlohmann::json;

// Runs one read and prefixes the key path of a failure with `path`, so the error names where in
// the document the bad value sits.
template <class Read>
auto payloadAt(const std::string& path, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonDecodeError& error) {
        std::string key = path;
        if (!error.key().empty()) {
            key += "." + error.key();
        }
        throw JsonDecodeError(std::move(key), error.what(), error.cause());
    }
}

JsonDecodeError payloadWrongType(std::string_view key, const Json& value) {
    return JsonDecodeError(std::string(key),
                           "The value \"" + std::string(key) + "\" has the wrong type.",
                           std::string("found ") + value.type_name());
}

// The value under a key that must hold an object when present; null when missing or null.
const Json* payloadObject(const Json& obj, std::string_view key) {
    const auto found = obj.find(key);
    if (found == obj.end() || found->is_null()) {
        return nullptr;
    }
    if (!found->is_object()) {
        throw payloadWrongType(key, *found);
    }
    return &*found;
}

const Json& payloadRequiredObject(const Json& obj, std::string_view key) {
    if (const Json* value = payloadObject(obj, key)) {
        return *value;
    }
    throw JsonDecodeError(std::string(key),
                          "The data is missing the value \"" + std::string(key) + "\".");
}

// The value under a key that must hold an array when present; null when missing or null.
const Json* payloadArray(const Json& obj, std::string_view key) {
    const auto found = obj.find(key);
    if (found == obj.end() || found->is_null()) {
        return nullptr;
    }
    if (!found->is_array()) {
        throw payloadWrongType(key, *found);
    }
    return &*found;
}

// Each element of an array, read by `read` with its index in the key path of a failure.
template <class T, class Read>
std::vector<T> payloadElements(std::string_view key, const Json& array, Read&& read) {
    std::vector<T> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        const Json& element = array[i];
        result.push_back(payloadAt(std::string(key) + "[" + std::to_string(i) + "]", [&] {
            if (!element.is_object()) {
                throw JsonDecodeError({},
                                      "An entry of \"" + std::string(key) + "\" is not an object.",
                                      std::string("found ") + element.type_name());
            }
            return read(element);
        }));
    }
    return result;
}

// ---- Lenient reads inside a cask: never fail.

const Json* lenientMember(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// A string gives one name, an array of strings gives them all, anything else none.
std::vector<std::string> artifactNames(const Json* value) {
    if (value == nullptr) {
        return {};
    }
    if (value->is_string()) {
        return {value->get<std::string>()};
    }
    if (!value->is_array()) {
        return {};
    }
    std::vector<std::string> names;
    for (const auto& element : *value) {
        if (!element.is_string()) {
            return {};
        }
        names.push_back(element.get<std::string>());
    }
    return names;
}

// The elements of an array under a key; none when missing, null or not an array.
std::vector<const Json*> artifactList(const Json& artifact, std::string_view key) {
    std::vector<const Json*> list;
    const Json* value = lenientMember(artifact, key);
    if (value != nullptr && value->is_array()) {
        for (const auto& element : *value) {
            list.push_back(&element);
        }
    }
    return list;
}

bool scriptRunsSudo(const Json* script) {
    const Json* sudo = script == nullptr ? nullptr : lenientMember(*script, "sudo");
    return sudo != nullptr && sudo->is_boolean() && sudo->get<bool>();
}

std::optional<std::string> lenientString(const Json& value, std::string_view key) {
    const Json* found = lenientMember(value, key);
    if (found == nullptr || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

struct UninstallDirectives {
    bool runsSudo = false;
    std::vector<std::string> pkgutil;
    std::vector<std::string> quit;
    std::vector<std::string> launchctl;
    std::vector<std::string> loginItem;
    std::vector<std::string> trash;

    static UninstallDirectives read(const Json& value) {
        UninstallDirectives directives;
        if (!value.is_object()) {
            return directives;
        }
        directives.pkgutil = artifactNames(lenientMember(value, "pkgutil"));
        directives.quit = artifactNames(lenientMember(value, "quit"));
        directives.launchctl = artifactNames(lenientMember(value, "launchctl"));
        directives.trash = artifactNames(lenientMember(value, "trash"));
        directives.loginItem = artifactNames(lenientMember(value, "login_item"));
        directives.runsSudo = !artifactNames(lenientMember(value, "delete")).empty() ||
                              !directives.pkgutil.empty() ||
                              !artifactNames(lenientMember(value, "kext")).empty() ||
                              scriptRunsSudo(lenientMember(value, "script")) ||
                              scriptRunsSudo(lenientMember(value, "early_script"));
        return directives;
    }
};

bool stepRunsSudo(const Json& step) {
    if (scriptRunsSudo(&step)) {
        return true;
    }
    const auto type = lenientString(step, "type");
    return type == "set_ownership" || type == "delete_keychain_certificate";
}

// Identifiers recognise the cask's software; Apple's own and dotless names recognise nothing.
bool recognisesSoftware(std::string_view value) {
    return value.find('.') != std::string_view::npos &&
           !unicode::lowercased(value).starts_with("com.apple.");
}

// The text after the last "/", a trailing "/" ignored.
std::string artifactLastComponent(std::string_view path) {
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ---- Strict reads of formulae and casks.

InfoPayload::Formula::Receipt decodeFormulaReceipt(const Json& value) {
    InfoPayload::Formula::Receipt receipt;
    receipt.version = json::required<std::string>(value, "version");
    receipt.installedOnRequest = json::optionalStrict<bool>(value, "installed_on_request");
    return receipt;
}

InfoPayload::Formula::Bottle decodeFormulaBottle(const Json& value) {
    InfoPayload::Formula::Bottle bottle;
    const Json* stable = payloadObject(value, "stable");
    if (stable == nullptr) {
        return bottle;
    }
    bottle.stable = payloadAt("stable", [&] {
        InfoPayload::Formula::Bottle::Stable read;
        const Json* files = payloadObject(*stable, "files");
        if (files != nullptr) {
            read.files.emplace();
            for (const auto& item : files->items()) {
                // Named copies: a structured binding cannot be captured by a lambda in C++20.
                const std::string& tag = item.key();
                const Json& file = item.value();
                (*read.files)[tag] = payloadAt("files." + tag, [&] {
                    if (!file.is_object()) {
                        throw payloadWrongType(tag, file);
                    }
                    return InfoPayload::Formula::Bottle::Stable::File{
                        json::optionalStrict<std::string>(file, "cellar")};
                });
            }
        }
        return read;
    });
    return bottle;
}

InfoPayload::Formula decodeFormula(const Json& value) {
    InfoPayload::Formula formula;
    formula.name = json::required<std::string>(value, "name");
    formula.tap = json::optionalStrict<std::string>(value, "tap");
    const Json& versions = payloadRequiredObject(value, "versions");
    payloadAt("versions", [&] {
        formula.versions.stable = json::optionalStrict<std::string>(versions, "stable");
        formula.versions.bottle = json::optionalStrict<bool>(versions, "bottle");
        return 0;
    });
    formula.revision = json::optionalStrict<std::int64_t>(value, "revision");
    if (const Json* installed = payloadArray(value, "installed")) {
        formula.installed = payloadElements<InfoPayload::Formula::Receipt>("installed", *installed,
                                                                           decodeFormulaReceipt);
    }
    formula.outdated = json::optionalStrict<bool>(value, "outdated");
    formula.pinned = json::optionalStrict<bool>(value, "pinned");
    formula.disabled = json::optionalStrict<bool>(value, "disabled");
    formula.desc = json::optionalStrict<std::string>(value, "desc");
    formula.homepage = json::optionalStrict<std::string>(value, "homepage");
    formula.dependencies = json::optionalStrict<std::vector<std::string>>(value, "dependencies");
    const auto service = value.find("service");
    if (service != value.end() && !service->is_null()) {
        formula.service = InfoPayload::Formula::ServiceMarker{};
    }
    formula.deprecated = json::optionalStrict<bool>(value, "deprecated");
    if (const Json* bottle = payloadObject(value, "bottle")) {
        formula.bottle = payloadAt("bottle", [&] { return decodeFormulaBottle(*bottle); });
    }
    formula.fullName = json::required<std::string>(value, "full_name");
    return formula;
}

InfoPayload::Cask decodeCask(const Json& value) {
    InfoPayload::Cask cask;
    cask.token = json::required<std::string>(value, "token");
    cask.tap = json::optionalStrict<std::string>(value, "tap");
    cask.version = json::optionalStrict<std::string>(value, "version");
    const auto installed = value.find("installed");
    if (installed != value.end() && !installed->is_null()) {
        cask.installed = InfoPayload::InstalledVersions{artifactNames(&*installed)};
    }
    cask.outdated = json::optionalStrict<bool>(value, "outdated");
    cask.disabled = json::optionalStrict<bool>(value, "disabled");
    cask.pinned = json::optionalStrict<bool>(value, "pinned");
    if (const Json* artifacts = payloadArray(value, "artifacts")) {
        cask.artifacts.emplace();
        for (const auto& artifact : *artifacts) {
            cask.artifacts->push_back(InfoPayload::Cask::Artifact::condense(artifact));
        }
    }
    cask.desc = json::optionalStrict<std::string>(value, "desc");
    cask.homepage = json::optionalStrict<std::string>(value, "homepage");
    cask.deprecated = json::optionalStrict<bool>(value, "deprecated");
    cask.name = json::optionalStrict<std::vector<std::string>>(value, "name");
    cask.url = json::optionalStrict<std::string>(value, "url");
    cask.sha256 = json::optionalStrict<std::string>(value, "sha256");
    const auto languages = value.find("languages");
    if (languages != value.end() && !languages->is_null()) {
        std::vector<std::string> values;
        if (languages->is_array()) {
            values = artifactNames(&*languages);
        }
        cask.languages = InfoPayload::Cask::Languages{std::move(values)};
    }
    if (const Json* dependsOn = payloadObject(value, "depends_on")) {
        cask.dependsOn = payloadAt("depends_on", [&] {
            return InfoPayload::Cask::CaskDependencies{
                json::optionalStrict<std::vector<std::string>>(*dependsOn, "formula"),
                json::optionalStrict<std::vector<std::string>>(*dependsOn, "cask")};
        });
    }
    cask.fullToken = json::required<std::string>(value, "full_token");
    return cask;
}

}  // namespace

InfoPayload::Cask::Artifact InfoPayload::Cask::Artifact::condense(const Json& value) {
    Artifact artifact;
    if (!value.is_object()) {
        return artifact;
    }
    const auto artifactTarget = lenientString(value, "target");

    for (const Json* entry : artifactList(value, "app")) {
        std::optional<std::string> name;
        std::optional<std::string> ownTarget;
        if (entry->is_string()) {
            name = entry->get<std::string>();
        } else if (auto target = lenientString(*entry, "target")) {
            name = artifactLastComponent(*target);
            ownTarget = std::move(target);
        }
        if (!name) {
            continue;
        }
        if (!ownTarget) {
            // Shipped under its own name: the cask names the file it moves.
            if (auto shipped = artifactLastComponent(*name); !shipped.empty()) {
                artifact.shippedApps.push_back(std::move(shipped));
            }
        }
        artifact.apps.push_back({std::move(*name), artifactTarget ? artifactTarget : ownTarget});
    }

    std::vector<UninstallDirectives> uninstall;
    for (const Json* entry : artifactList(value, "uninstall")) {
        uninstall.push_back(UninstallDirectives::read(*entry));
    }
    std::vector<UninstallDirectives> zap;
    for (const Json* entry : artifactList(value, "zap")) {
        zap.push_back(UninstallDirectives::read(*entry));
    }

    bool installerRunsSudo = false;
    for (const Json* entry : artifactList(value, "installer")) {
        if (!entry->is_object()) {
            continue;
        }
        installerRunsSudo = installerRunsSudo || scriptRunsSudo(lenientMember(*entry, "script"));
        if (!artifact.manualInstaller) {
            if (auto manual = lenientString(*entry, "manual")) {
                if (auto trimmed = unicode::trimWhitespace(*manual); !trimmed.empty()) {
                    artifact.manualInstaller = std::move(trimmed);
                }
            }
        }
    }

    bool stepsRunSudo = false;
    for (const std::string_view key : {"preflight_steps", "postflight_steps",
                                       "uninstall_preflight_steps", "uninstall_postflight_steps"}) {
        for (const Json* block : artifactList(value, key)) {
            for (const Json* step : artifactList(*block, "steps")) {
                stepsRunSudo = stepsRunSudo || stepRunsSudo(*step);
            }
        }
    }

    const bool hasPkg = value.contains("pkg");
    bool uninstallRunsSudo = false;
    for (const auto& directives : uninstall) {
        uninstallRunsSudo = uninstallRunsSudo || directives.runsSudo;
    }
    artifact.needsAdministrator = uninstallRunsSudo || hasPkg || installerRunsSudo || stepsRunSudo;
    artifact.installsPackage = hasPkg || value.contains("installer");

    for (const auto* list : {&uninstall, &zap}) {
        for (const auto& directives : *list) {
            artifact.pkgutilPatterns.insert(artifact.pkgutilPatterns.end(),
                                            directives.pkgutil.begin(), directives.pkgutil.end());
        }
    }
    for (const auto& directives : uninstall) {
        for (const auto& quit : directives.quit) {
            if (recognisesSoftware(quit)) {
                artifact.quitIDs.push_back(quit);
            }
        }
        for (const auto* names : {&directives.quit, &directives.launchctl, &directives.loginItem,
                                  &directives.pkgutil}) {
            for (const auto& name : *names) {
                if (recognisesSoftware(name)) {
                    artifact.identifiers.push_back(name);
                }
            }
        }
    }
    for (const auto& directives : zap) {
        for (const auto& path : directives.trash) {
            auto identifier = identifierInTrashPath(path);
            if (identifier && identifier->find('.') != std::string::npos) {
                artifact.identifiers.push_back(std::move(*identifier));
            }
        }
    }
    return artifact;
}

std::string InfoPayload::Formula::packageVersion() const {
    if (!versions.stable || versions.stable->empty()) {
        return {};
    }
    if (revision && *revision > 0) {
        return *versions.stable + "_" + std::to_string(*revision);
    }
    return *versions.stable;
}

std::optional<bool> InfoPayload::Formula::compatibleBottle(
    const std::optional<std::string>& tag,
    const std::optional<std::filesystem::path>& executable) const {
    if (versions.bottle == false) {
        return false;
    }
    if (!bottle || !bottle->stable || !bottle->stable->files) {
        return std::nullopt;
    }
    const auto& files = *bottle->stable->files;
    if (files.empty()) {
        return std::nullopt;
    }
    // Only the exact tag, then "all": an architecture prefix names another bottle.
    auto chosen = tag ? files.find(*tag) : files.end();
    if (chosen == files.end()) {
        chosen = files.find("all");
        if (chosen == files.end()) {
            return std::nullopt;
        }
    }
    const auto& cellar = chosen->second.cellar;
    if (!cellar) {
        return std::nullopt;
    }
    if (*cellar == ":any" || *cellar == ":any_skip_relocation") {
        return true;
    }
    if (!executable) {
        return std::nullopt;
    }
    // "<prefix>/bin/brew" installs into "<prefix>/Cellar"; any other cellar may still work.
    const auto expected = (executable->parent_path().parent_path() / "Cellar").string();
    if (*cellar == expected) {
        return true;
    }
    return std::nullopt;
}

InfoPayload InfoPayload::decode(std::string_view bytes) {
    const auto document = json::parse(bytes);
    if (!document) {
        throw JsonDecodeError({},
                              "The data couldn't be read because it isn't in the correct "
                              "format.");
    }
    if (!document->is_object()) {
        throw JsonDecodeError({}, "The Homebrew package list is not an object.",
                              std::string("found ") + document->type_name());
    }
    const auto required = [&](std::string_view key) -> const Json& {
        const Json* array = payloadArray(*document, key);
        if (array == nullptr) {
            throw JsonDecodeError(std::string(key),
                                  "The data is missing the value \"" + std::string(key) + "\".");
        }
        return *array;
    };
    InfoPayload payload;
    payload.formulae = payloadElements<Formula>("formulae", required("formulae"), decodeFormula);
    payload.casks = payloadElements<Cask>("casks", required("casks"), decodeCask);
    return payload;
}

std::optional<std::string> bottleTag(int macOSMajorVersion) {
    return homebrewMacOSName(macOSMajorVersion);
}

std::optional<std::string> currentBottleTag() {
    const auto version = MachineFacts::current()->operatingSystemVersion();
    return version ? bottleTag(version->major) : std::nullopt;
}

std::optional<std::string> identifierInTrashPath(std::string_view path) {
    static const auto pattern = Regex::compile(
        "(?:Preferences/|Caches/|Saved Application State/|Containers/|Group Containers/|"
        "HTTPStorages/|WebKit/|Application Scripts/)"
        "([A-Za-z0-9][A-Za-z0-9_-]*(?:\\.[A-Za-z0-9][A-Za-z0-9_-]*)+)");
    if (!pattern) {
        return std::nullopt;
    }
    const auto match = pattern->firstMatch(path);
    if (!match || match->groups.size() < 2 || !match->groups[1]) {
        return std::nullopt;
    }
    std::string identifier = *match->groups[1];
    for (const std::string_view suffix : {".plist", ".savedState", ".binarycookies"}) {
        if (identifier.ends_with(suffix)) {
            identifier.resize(identifier.size() - suffix.size());
        }
    }
    if (unicode::lowercased(identifier).starts_with("com.apple.")) {
        return std::nullopt;
    }
    return identifier;
}

}  // namespace quellmark
