#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"

#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace {

using TextSet = std::set<std::string, std::less<>>;

constexpr std::string_view kJournalPrefix = "version-and-journal: ";
constexpr std::string_view kStagePrefix = "verify-stage: ";
constexpr std::string_view kCodesignRefused = "codesign refused";
constexpr std::int64_t kLongestCut = 86'400;

bool outcomeIs(const PrivilegedSwap::Outcomes& outcomes, const std::string& bundleID, bool value) {
    const auto it = outcomes.find(bundleID);
    return it != outcomes.end() && it->second == value;
}

bool isSafeStagedCopyCondition(std::string_view rest) {
    for (const std::string_view known :
         {"the staged app was missing", "its bundle id did not match", "its team did not match",
          "codesign refused"}) {
        if (!rest.starts_with(known)) {
            continue;
        }
        const auto after = rest.substr(known.size());
        if (after.empty()) {
            return true;
        }
        if (known != kCodesignRefused || !after.starts_with(": ")) {
            return false;
        }
        const auto reason = after.substr(2);
        return !reason.empty() && reason.front() != ' ' &&
               wire_text::isPrintableAsciiWithoutSlash(reason);
    }
    return false;
}

// Strict reads of the reply's maps and lists: a value of the wrong type fails the reply.
template <class T>
std::map<std::string, T> strictMap(const nlohmann::json& object, std::string_view key) {
    const auto value = json::optionalStrict<nlohmann::json>(object, key);
    if (!value) {
        return {};
    }
    if (!value->is_object()) {
        throw JsonDecodeError(std::string(key), "The value is not an object.");
    }
    std::map<std::string, T> result;
    for (const auto& [name, element] : value->items()) {
        result.emplace(name, json::required<T>(*value, name));
    }
    return result;
}

std::vector<std::string> strictTexts(const nlohmann::json& object, std::string_view key) {
    const auto value = json::optionalStrict<nlohmann::json>(object, key);
    if (!value) {
        return {};
    }
    if (!value->is_array()) {
        throw JsonDecodeError(std::string(key), "The value is not a list.");
    }
    std::vector<std::string> result;
    for (const auto& element : *value) {
        if (!element.is_string()) {
            throw JsonDecodeError(std::string(key), "The list holds something other than text.");
        }
        result.push_back(element.get<std::string>());
    }
    return result;
}

// The lenient reads: a value of the wrong shape reads as empty, never failing the reply.
template <class Read>
auto orEmpty(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonDecodeError&) {
        return {};
    }
}

std::optional<PrivilegedSwap::BatchReply> decodeObject(const nlohmann::json& document) {
    if (!document.is_object()) {
        return std::nullopt;
    }
    try {
        if (!json::optionalStrict<nlohmann::json>(document, "outcomes")) {
            return std::nullopt;
        }
        return PrivilegedSwap::BatchReply(
            strictMap<bool>(document, "outcomes"), strictTexts(document, "untrusted"),
            strictMap<std::string>(document, "diagnostics"),
            json::optionalStrict<std::int64_t>(document, "protocolVersion").value_or(0),
            strictMap<std::string>(document, "notes"),
            json::optionalStrict<std::string>(document, "scriptIdentity").value_or(""),
            json::optionalStrict<std::string>(document, "build").value_or(""),
            orEmpty([&] { return strictTexts(document, "capabilities"); }), std::nullopt,
            std::nullopt, orEmpty([&] { return strictMap<std::int64_t>(document, "cutShort"); }));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

std::optional<PrivilegedSwap::Outcomes> decodeBareOutcomes(const nlohmann::json& document) {
    if (!document.is_object()) {
        return std::nullopt;
    }
    PrivilegedSwap::Outcomes outcomes;
    for (const auto& [bundleID, value] : document.items()) {
        if (!value.is_boolean()) {
            return std::nullopt;
        }
        outcomes.emplace(bundleID, value.get<bool>());
    }
    return outcomes;
}

}  // namespace

const TextSet& PrivilegedSwap::diagnosticSteps() {
    static const TextSet steps{"prepare-work",   "copy-archive",    "verify-archive",
                               "open-archive",   "verify-payload",  "verify-identity",
                               "stage-payload",  "verify-stage",    "version-and-journal",
                               "move-original",  "move-replacement", "check-package"};
    return steps;
}

const TextSet& PrivilegedSwap::stagePayloadConditions() {
    static const TextSet conditions{
        "stage-payload: the staging folder could not be created",
        "stage-payload: the rollback folder could not be created",
        "stage-payload: the app could not be copied beside the installed app",
        "stage-payload: the installed app visibility could not be preserved"};
    return conditions;
}

const TextSet& PrivilegedSwap::journalRefusals() {
    static const TextSet refusals{"the journal folder was not usable",
                                  "the folder holding the app is not at its real path",
                                  "the journal refused where the copies wait",
                                  "the installed copy could not be fingerprinted",
                                  "the installed copy did not match its fingerprint",
                                  "the staged copy did not verify",
                                  "the journal file could not be written",
                                  "the folder holding the app could not be entered",
                                  "the journal was not recorded"};
    return refusals;
}

const TextSet& PrivilegedSwap::folderConditions() {
    static const TextSet conditions{
        "version-and-journal: the folder holding the app is not at its real path",
        "version-and-journal: the folder holding the app could not be entered"};
    return conditions;
}

const TextSet& PrivilegedSwap::swapNotes() {
    static const TextSet notes{std::string(finderMetadataIgnoredNote)};
    return notes;
}

bool PrivilegedSwap::isSafeDiagnostic(std::string_view text) {
    if (diagnosticSteps().contains(text) || stagePayloadConditions().contains(text)) {
        return true;
    }
    if (text.starts_with(kJournalPrefix)) {
        return isSafeJournalCondition(text.substr(kJournalPrefix.size()));
    }
    if (text.starts_with(kStagePrefix) && wire_text::isPlainText(text, 160)) {
        return isSafeStagedCopyCondition(text.substr(kStagePrefix.size()));
    }
    return false;
}

bool PrivilegedSwap::isSafeJournalCondition(std::string_view condition) {
    if (journalRefusals().contains(condition)) {
        return true;
    }
    return condition.size() <= 200 && condition.ends_with(")") &&
           condition.find("), expected ") != std::string_view::npos &&
           (condition.starts_with("the installed copy reports ") ||
            condition.starts_with("the staged copy reports ")) &&
           wire_text::isPrintableAsciiWithoutSlash(condition);
}

bool PrivilegedSwap::isStagingFailure(std::string_view diagnostic) {
    return diagnostic == "stage-payload" || stagePayloadConditions().contains(diagnostic);
}

bool PrivilegedSwap::isAboutTheFolderHoldingTheApp(std::string_view diagnostic) {
    return folderConditions().contains(diagnostic);
}

PrivilegedSwap::Texts PrivilegedSwap::safeDiagnostics(const Texts& diagnostics,
                                                      const Outcomes& outcomes) {
    Texts kept;
    for (const auto& [bundleID, text] : diagnostics) {
        if (outcomeIs(outcomes, bundleID, false) && isSafeDiagnostic(text)) {
            kept.emplace(bundleID, text);
        }
    }
    return kept;
}

PrivilegedSwap::Texts PrivilegedSwap::safeNotes(const Texts& notes, const Outcomes& outcomes) {
    Texts kept;
    for (const auto& [bundleID, text] : notes) {
        if (outcomeIs(outcomes, bundleID, true) && swapNotes().contains(text)) {
            kept.emplace(bundleID, text);
        }
    }
    return kept;
}

PrivilegedSwap::Seconds PrivilegedSwap::safeCutShort(const Seconds& cutShort,
                                                     const Outcomes& outcomes) {
    Seconds kept;
    for (const auto& [bundleID, seconds] : cutShort) {
        if (outcomeIs(outcomes, bundleID, false) && seconds >= 1 && seconds <= kLongestCut) {
            kept.emplace(bundleID, seconds);
        }
    }
    return kept;
}

PrivilegedSwap::BatchReply::BatchReply(Outcomes outcomes_, std::vector<std::string> untrusted_,
                                       Texts diagnostics_, std::int64_t protocolVersion_,
                                       Texts notes_, std::string scriptIdentity_, std::string build_,
                                       std::vector<std::string> capabilities_,
                                       std::optional<PrivilegedRoute> route_,
                                       std::optional<InstallerSilence> silence_, Seconds cutShort_)
    : outcomes(std::move(outcomes_)),
      untrusted(std::move(untrusted_)),
      diagnostics(safeDiagnostics(diagnostics_, outcomes)),
      protocolVersion(protocolVersion_),
      notes(safeNotes(notes_, outcomes)),
      scriptIdentity(std::move(scriptIdentity_)),
      build(std::move(build_)),
      capabilities(std::move(capabilities_)),
      route(route_),
      silence(silence_),
      cutShort(safeCutShort(cutShort_, outcomes)) {}

std::optional<PrivilegedSwap::BatchReply> PrivilegedSwap::BatchReply::decode(std::string_view data) {
    const auto document = json::parse(data);
    if (!document) {
        return std::nullopt;
    }
    if (auto reply = decodeObject(*document)) {
        return reply;
    }
    if (auto outcomes = decodeBareOutcomes(*document)) {
        return BatchReply(std::move(*outcomes), {}, {}, 0, {}, {}, {}, {}, std::nullopt,
                          std::nullopt, {});
    }
    return std::nullopt;
}

std::string PrivilegedSwap::BatchReply::encode() const {
    nlohmann::json document{{"outcomes", outcomes},
                            {"untrusted", untrusted},
                            {"diagnostics", diagnostics},
                            {"protocolVersion", protocolVersion},
                            {"notes", notes},
                            {"scriptIdentity", scriptIdentity},
                            {"build", build},
                            {"capabilities", capabilities},
                            {"cutShort", cutShort}};
    return json::dump(document);
}

}  // namespace quellmark
