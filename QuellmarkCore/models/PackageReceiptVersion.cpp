#include "QuellmarkCore/models/PackageReceiptVersion.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

std::string standardisedLowerCase(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    return unicode::lowercased(text);
}

bool namesPackage(std::string_view lowerIdentifier, std::string_view key) {
    if (key.ends_with('.')) {
        return lowerIdentifier.starts_with(key);
    }
    return lowerIdentifier == key;
}

}  // namespace

fs::path PackageReceiptVersion::receiptsFolder() {
    return paths::rooted("/var/db/receipts");
}

std::optional<std::string> PackageReceiptVersion::installedVersion(const PackageReceiptRule& rule,
                                                                   const fs::path& bundle,
                                                                   const fs::path& receipts,
                                                                   const fs::path& volume) {
    if (standardisedLowerCase(volume / rule.installedPath) != standardisedLowerCase(bundle)) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(receipts, error);
    if (error) {
        return std::nullopt;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        names.push_back(it->path().filename().string());
    }
    if (error) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());  // a stable order where the system gives none

    const std::string key = unicode::lowercased(rule.receiptPrefix);
    std::optional<std::pair<plist::Date, std::string>> best;
    for (const std::string& name : names) {
        const std::string low = unicode::lowercased(name);
        if (!low.ends_with(".plist") ||
            !namesPackage(std::string_view(low).substr(0, low.size() - 6), key)) {
            continue;
        }
        const auto receipt = plist::readDictionary(receipts / name);
        if (!receipt) {
            continue;
        }
        const auto identifier = receipt->find("PackageIdentifier");
        const std::string* identifierText =
            identifier == receipt->end() ? nullptr : identifier->second.as<std::string>();
        if (identifierText == nullptr || !namesPackage(unicode::lowercased(*identifierText), key)) {
            continue;
        }
        const auto version = receipt->find("PackageVersion");
        const std::string* versionText =
            version == receipt->end() ? nullptr : version->second.as<std::string>();
        if (versionText == nullptr) {
            continue;
        }
        std::string trimmed = unicode::trimWhitespace(*versionText);
        if (!AppVersion::isComparable(trimmed)) {
            continue;
        }
        plist::Date date =
            plist::Date::min();  // a receipt without a date loses to any that has one
        if (const auto installed = receipt->find("InstallDate"); installed != receipt->end()) {
            if (const auto* value = installed->second.as<plist::Date>(); value != nullptr) {
                date = *value;
            }
        }
        if (!best || date > best->first ||
            (date == best->first && AppVersion::isNewer(trimmed, best->second))) {
            best = std::make_pair(date, std::move(trimmed));
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return best->second;
}

}  // namespace quellmark
