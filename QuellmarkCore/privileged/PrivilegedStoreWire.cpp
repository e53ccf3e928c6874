#include "QuellmarkCore/privileged/PrivilegedStoreWire.hpp"

#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"
#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

namespace {

constexpr std::array<std::string_view, 6> kOutputs = {"none",       "other",    "downloading",
                                                      "downloaded", "updating", "updated"};
constexpr std::array<std::string_view, 3> kBundles = {"unchanged", "changed", "unreadable"};

template <class Enum, std::size_t N>
Enum enumNamed(const nlohmann::json& j, std::string_view key,
               const std::array<std::string_view, N>& names) {
    const auto raw = json::required<std::string>(j, key);
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == raw) {
            return static_cast<Enum>(i);
        }
    }
    throw JsonDecodeError(std::string(key), "The value \"" + std::string(key) + "\" is unknown.",
                          raw);
}

constexpr std::array<std::string_view, 9> kTokenTexts = {
    "updated",   "unchanged", "not-signed-in", "other-account", "no-answer",
    "timed-out", "mas-untrusted", "refused",   "failed"};

}  // namespace

void to_json(nlohmann::json& j, const StoreUpdateDiagnostic& d) {
    j = nlohmann::json{{"output", kOutputs[static_cast<std::size_t>(d.output)]},
                       {"hasStandardError", d.hasStandardError},
                       {"bundle", kBundles[static_cast<std::size_t>(d.bundle)]}};
    json::setOptional(j, "exitStatus", d.exitStatus);
    json::setOptional(j, "masFoundTheApp", d.masFoundTheApp);
}

void from_json(const nlohmann::json& j, StoreUpdateDiagnostic& d) {
    d.exitStatus = json::optionalStrict<std::int64_t>(j, "exitStatus");
    d.output = enumNamed<StoreUpdateDiagnostic::Output>(j, "output", kOutputs);
    d.hasStandardError = json::required<bool>(j, "hasStandardError");
    d.bundle = enumNamed<StoreUpdateDiagnostic::Bundle>(j, "bundle", kBundles);
    d.masFoundTheApp = json::optionalStrict<bool>(j, "masFoundTheApp");
}

bool PrivilegedStoreWire::Update::isWellFormed() const {
    return storeID >= storeIDLowest && storeID <= storeIDHighest &&
           wire_text::isNonEmptyPlainText(bundleID, 200) &&
           wire_text::isBundleDestination(destinationPath) &&
           wire_text::isPlainText(installedVersion.marketing, 200) &&
           wire_text::isPlainText(installedVersion.build, 200) &&
           !installedVersion.marketing.empty() &&
           (!downloadSizeBytes || (*downloadSizeBytes >= 0 &&
                                   *downloadSizeBytes <= maximumDownloadBytes)) &&
           (!offeredVersion || wire_text::isNonEmptyPlainText(*offeredVersion, 200));
}

std::string_view PrivilegedStoreWire::rawValue(Token token) noexcept {
    return kTokenTexts[static_cast<std::size_t>(token)];
}

std::optional<PrivilegedStoreWire::Token> PrivilegedStoreWire::token(std::string_view raw) noexcept {
    return wire_text::caseNamed(raw, allTokens, [](Token t) { return rawValue(t); });
}

PrivilegedStoreWire::Reply::Reply(std::map<std::string, std::string> outcomes_,
                                  std::map<std::string, StoreUpdateDiagnostic> diagnostics_) {
    for (auto& [bundleID, text] : outcomes_) {
        if (token(text)) {
            outcomes.emplace(bundleID, std::move(text));
        }
    }
    for (auto& [bundleID, diagnostic] : diagnostics_) {
        if (outcomes.contains(bundleID)) {
            diagnostics.emplace(bundleID, std::move(diagnostic));
        }
    }
}

PrivilegedStoreWire::Reply PrivilegedStoreWire::Reply::fromTokens(
    const std::map<std::string, Token>& tokens,
    std::map<std::string, StoreUpdateDiagnostic> diagnostics) {
    std::map<std::string, std::string> texts;
    for (const auto& [bundleID, value] : tokens) {
        texts.emplace(bundleID, std::string(rawValue(value)));
    }
    return Reply(std::move(texts), std::move(diagnostics));
}

std::optional<PrivilegedStoreWire::Token> PrivilegedStoreWire::Reply::tokenFor(
    const std::string& bundleID) const {
    const auto it = outcomes.find(bundleID);
    return it == outcomes.end() ? std::nullopt : token(it->second);
}

PrivilegedStoreWire::Reply PrivilegedStoreWire::Reply::merging(const Reply& later) const {
    auto mergedOutcomes = outcomes;
    auto mergedDiagnostics = diagnostics;
    for (const auto& [bundleID, text] : later.outcomes) {
        mergedDiagnostics.erase(bundleID);
        mergedOutcomes.insert_or_assign(bundleID, text);
    }
    for (const auto& [bundleID, diagnostic] : later.diagnostics) {
        mergedDiagnostics.insert_or_assign(bundleID, diagnostic);
    }
    return Reply(std::move(mergedOutcomes), std::move(mergedDiagnostics));
}

std::optional<PrivilegedStoreWire::Reply> PrivilegedStoreWire::Reply::decode(std::string_view data) {
    const auto document = json::parse(data);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::string> outcomes;
    const auto* rawOutcomes = document->contains("outcomes") ? &(*document)["outcomes"] : nullptr;
    if (rawOutcomes != nullptr && !rawOutcomes->is_null()) {
        if (!rawOutcomes->is_object()) {
            return std::nullopt;
        }
        for (const auto& [bundleID, value] : rawOutcomes->items()) {
            if (!value.is_string()) {
                return std::nullopt;
            }
            outcomes.emplace(bundleID, value.get<std::string>());
        }
    }
    std::map<std::string, StoreUpdateDiagnostic> diagnostics;
    try {
        const auto raw = json::optionalStrict<nlohmann::json>(*document, "diagnostics");
        if (raw) {
            diagnostics = raw->get<std::map<std::string, StoreUpdateDiagnostic>>();
        }
    } catch (const std::exception&) {
        // One unreadable diagnostic makes them all unreadable; the outcomes still stand.
        diagnostics.clear();
    }
    return Reply(std::move(outcomes), std::move(diagnostics));
}

std::string PrivilegedStoreWire::Reply::encode() const {
    return json::dump(nlohmann::json{{"outcomes", outcomes}, {"diagnostics", diagnostics}});
}

void to_json(nlohmann::json& j, const PrivilegedStoreWire::Update& update) {
    j = nlohmann::json{{"storeID", update.storeID},
                       {"bundleID", update.bundleID},
                       {"destinationPath", update.destinationPath},
                       {"installedVersion", update.installedVersion}};
    json::setOptional(j, "downloadSizeBytes", update.downloadSizeBytes);
    json::setOptional(j, "offeredVersion", update.offeredVersion);
}

void from_json(const nlohmann::json& j, PrivilegedStoreWire::Update& update) {
    update.storeID = json::required<std::int64_t>(j, "storeID");
    update.bundleID = json::required<std::string>(j, "bundleID");
    update.destinationPath = json::required<std::string>(j, "destinationPath");
    update.installedVersion = json::required<BundleVersionSnapshot>(j, "installedVersion");
    update.downloadSizeBytes = json::optionalStrict<std::int64_t>(j, "downloadSizeBytes");
    update.offeredVersion = json::optionalStrict<std::string>(j, "offeredVersion");
}

namespace privileged_store_batch {

std::string encode(const std::vector<PrivilegedStoreWire::Update>& updates) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& update : updates) {
        array.push_back(update);
    }
    return json::dump(array);
}

std::optional<std::vector<PrivilegedStoreWire::Update>> decode(std::string_view body) {
    const auto document = json::parse(body);
    if (!document || !document->is_array()) {
        return std::nullopt;
    }
    std::vector<PrivilegedStoreWire::Update> updates;
    try {
        for (const auto& element : *document) {
            updates.push_back(element.get<PrivilegedStoreWire::Update>());
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return updates;
}

}  // namespace privileged_store_batch

}  // namespace quellmark
