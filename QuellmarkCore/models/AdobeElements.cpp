#include "QuellmarkCore/models/AdobeElements.hpp"

#include <fmt/format.h>

#include "QuellmarkCore/models/ReaderText.hpp"
#include "QuellmarkCore/models/VendorHosts.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

// The rest of `id` after `prefix`, cut from the identifier as given (its own letter case), when
// its lower-cased form starts with the prefix. The prefixes are ASCII without letters that other
// scripts lower-case into, so byte positions agree between the two forms.
std::optional<std::string_view> restAfter(std::string_view id, std::string_view low,
                                          std::string_view prefix) {
    if (!low.starts_with(prefix) || id.size() < prefix.size()) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        const char c = id[index];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[index]) {
            return std::nullopt;
        }
    }
    return id.substr(prefix.size());
}

bool isOneToFourDigits(std::string_view text) {
    return !text.empty() && text.size() <= 4 && scanning_detail::isAsciiDigits(text);
}

bool isDigitsAndDots(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    for (char c : text) {
        if (c != '.' && (c < '0' || c > '9')) {
            return false;
        }
    }
    return true;
}

ManagedUpdater make(std::string name, std::string bundleID, const std::optional<Url>& url) {
    return ManagedUpdater{std::move(name), std::move(bundleID), url, std::nullopt};
}

}  // namespace

const std::optional<Url>& AdobeElements::photoshopElementsUpdates() {
    static const std::optional<Url> url =
        vendor_hosts::page("adobe-help", "/photoshop-elements/release-note/update.html");
    return url;
}

const std::optional<Url>& AdobeElements::premiereElementsUpdates() {
    static const std::optional<Url> url =
        vendor_hosts::page("adobe-help", "/premiere-elements/release-note/update.html");
    return url;
}

std::optional<ManagedUpdater> AdobeElements::updater(std::string_view bundleID) {
    const std::string low = unicode::lowercased(bundleID);
    if (auto rest = restAfter(bundleID, low, "com.adobe.elementsorganizer");
        rest && isOneToFourDigits(*rest)) {
        return make("Elements Organizer", std::string(bundleID), photoshopElementsUpdates());
    }
    if (auto rest = restAfter(bundleID, low, "com.adobe.elements");
        rest && isOneToFourDigits(*rest)) {
        return make("Elements Organizer", "com.adobe.ElementsOrganizer" + std::string(*rest),
                    photoshopElementsUpdates());
    }
    if (low == "com.adobe.photoshopelements") {
        return make("Photoshop Elements", std::string(bundleID), photoshopElementsUpdates());
    }
    for (std::string_view prefix :
         {"com.adobe.premiereelements.", "com.adobe.adobe premiere elements-"}) {
        if (auto rest = restAfter(bundleID, low, prefix); rest && isDigitsAndDots(*rest)) {
            return make("Premiere Elements", std::string(bundleID), premiereElementsUpdates());
        }
    }
    return std::nullopt;
}

std::optional<std::string> AdobeElements::explainer(
    std::string_view bundleID, std::string_view displayName,
    const std::optional<ManagedUpdater>& vendorUpdater) {
    if (!vendorUpdater || vendorUpdater != updater(bundleID)) {
        return std::nullopt;
    }
    return fmt::format(
        fmt::runtime(tr("{} updates itself with Adobe's own updater, not through Creative Cloud. "
                        "To install an update, choose Help > Updates in {}, or click its bell "
                        "icon.")),
        displayName, vendorUpdater->name);
}

}  // namespace quellmark
