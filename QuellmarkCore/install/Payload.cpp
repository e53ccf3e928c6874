#include "QuellmarkCore/install/Payload.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quellmark {
namespace {

// Every part between separators, empty ones included.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isFourDigitGroup(std::string_view group) {
    return group.size() == 4 &&
           std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string asciiLowercase(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool containsHint(std::string_view text) {
    const auto& hints = Payload::installerHints();
    return std::any_of(hints.begin(), hints.end(), [&](const std::string& hint) {
        return text.find(hint) != std::string_view::npos;
    });
}

}  // namespace

const std::set<std::string>& Payload::toolkitNamespaces() {
    static const std::set<std::string> kNamespaces{"install4j"};
    return kNamespaces;
}

const std::vector<std::string>& Payload::installerHints() {
    static const std::vector<std::string> kHints{"install", "setup", "updater"};
    return kHints;
}

Payload Payload::classify(const std::filesystem::path& payload, std::string_view expected,
                          const BundleReader& reader) {
    if (unicode::lowercased(payload.extension().string()) == ".pkg") {
        return {VendorInstaller{}};
    }
    const auto bundle = reader.read ? reader.read(payload) : std::nullopt;
    if (!bundle) {
        return {Mismatch{std::string(kUnreadable)}};
    }
    if (bundle->id == expected) {
        return {Replacement{}};
    }
    const std::string& found = bundle->id;
    std::filesystem::path named = payload.lexically_normal();
    if (!named.has_filename()) {
        named = named.parent_path();
    }
    const std::string fileName = named.stem().string();
    // Without the utility test a companion could pass as an installer; treat its absence as one.
    if (!reader.isCompanionUtility || reader.isCompanionUtility(found, fileName) ||
        reader.isCompanionUtility(found, bundle->name)) {
        return {Mismatch{found}};
    }
    if (!containsHint(unicode::lowercased(fileName)) &&
        !containsHint(unicode::lowercased(ownPart(found)))) {
        return {Mismatch{found}};
    }
    if (sharesVendor(found, expected)) {
        return {VendorInstaller{}};
    }
    return {Mismatch{found}};
}

std::string Payload::ownPart(std::string_view identifier) {
    const auto first = identifier.find('.');
    if (first == std::string_view::npos) {
        return std::string(identifier);
    }
    const auto second = identifier.find('.', first + 1);
    if (second == std::string_view::npos) {
        return std::string(identifier);
    }
    const auto namespacePart = identifier.substr(first + 1, second - first - 1);
    if (toolkitNamespaces().contains(unicode::lowercased(namespacePart))) {
        return std::string(identifier.substr(second + 1));
    }
    return std::string(identifier);
}

std::optional<std::string> Payload::sharedNamespace(std::string_view a, std::string_view b) {
    auto parts = [](std::string_view identifier) {
        std::vector<std::string> kept;
        const std::string lower = unicode::lowercased(identifier);
        for (const auto part : splitKeepingEmpty(lower, '.')) {
            if (!part.empty()) {
                kept.emplace_back(part);
            }
        }
        return kept;
    };
    const auto partsA = parts(a);
    const auto partsB = parts(b);
    if (partsA.size() < 2 || partsB.size() < 2 || partsA[0] != partsB[0]) {
        return std::nullopt;
    }
    auto withoutHyphens = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        return text;
    };
    auto vendorA = withoutHyphens(partsA[1]);
    if (vendorA.empty() || vendorA != withoutHyphens(partsB[1])) {
        return std::nullopt;
    }
    return vendorA;
}

bool Payload::sharesVendor(std::string_view a, std::string_view b) {
    const auto shared = sharedNamespace(a, b);
    if (!shared) {
        return false;
    }
    if (!toolkitNamespaces().contains(*shared)) {
        return true;
    }
    const auto numberA = install4jApplication(a);
    const auto numberB = install4jApplication(b);
    return numberA && numberB && *numberA == *numberB;
}

std::string Payload::mismatchReason(std::string_view found, std::string_view expected) {
    if (const auto shared = sharedNamespace(found, expected);
        shared && toolkitNamespaces().contains(*shared)) {
        return fmt::format(
            fmt::runtime(tr("the download carries a different bundle identifier, and every app "
                            "built with {} starts its identifier the same way, so Quellmark "
                            "cannot confirm it is the same app and will not swap it in")),
            *shared);
    }
    return fmt::format(fmt::runtime(tr("downloaded bundle is {}, not {}")), found, expected);
}

std::optional<std::string> Payload::install4jApplication(std::string_view identifier) {
    const auto lower = asciiLowercase(identifier);
    const auto parts = splitKeepingEmpty(lower, '.');
    if (parts.size() < 4 || parts[0] != "com" || parts[1] != "install4j") {
        return std::nullopt;
    }
    const auto groups = splitKeepingEmpty(parts[2], '-');
    if (groups.size() != 4 || !std::all_of(groups.begin(), groups.end(), isFourDigitGroup)) {
        return std::nullopt;
    }
    return std::string(parts[2]);
}

}  // namespace quellmark
