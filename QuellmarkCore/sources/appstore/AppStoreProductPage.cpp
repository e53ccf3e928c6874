#include "QuellmarkCore/sources/appstore/AppStoreProductPage.hpp"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

#include "QuellmarkCore/sources/appstore/StoreDecimal.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Json = json::Json;
using Document = AppStoreProductPage::Document;
using DeviceDocument = AppStoreProductPage::DeviceDocument;

// A page may be large and its script element late; a search that backtracks wildly stops here.
constexpr std::chrono::milliseconds kPageSearchTimeLimit{2000};

// The patterns run case-insensitively with the dot matching line separators.
RegexOptions pageRegexOptions(std::size_t maxInputBytes = RegexOptions::kDefaultMaxInputBytes) {
    RegexOptions options;
    options.caseInsensitive = true;
    options.dotMatchesLineSeparators = true;
    options.maxInputBytes = maxInputBytes;
    return options;
}

// Thrown while reading a view of the document: a key that does not fit makes it unreadable.
struct PageDocumentMisfit {};

const Json& pageMember(const Json& object, std::string_view key) {
    const Json* value = json::detail::member(object, key);
    if (value == nullptr || value->is_null()) {
        throw PageDocumentMisfit{};
    }
    return *value;
}

const Json& pageObject(const Json& object, std::string_view key) {
    const Json& value = pageMember(object, key);
    if (!value.is_object()) {
        throw PageDocumentMisfit{};
    }
    return value;
}

const Json& pageArray(const Json& object, std::string_view key) {
    const Json& value = pageMember(object, key);
    if (!value.is_array()) {
        throw PageDocumentMisfit{};
    }
    return value;
}

std::string pageString(const Json& object, std::string_view key) {
    const Json& value = pageMember(object, key);
    if (!value.is_string()) {
        throw PageDocumentMisfit{};
    }
    return value.get<std::string>();
}

// Absent or null gives nothing; another type makes the document unreadable.
std::optional<std::string> pageOptionalString(const Json& object, std::string_view key) {
    const Json* value = json::detail::member(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw PageDocumentMisfit{};
    }
    return value->get<std::string>();
}

// Absent, null or another type all give nothing.
std::optional<std::string> pageLenientString(const Json& object, std::string_view key) {
    const Json* value = json::detail::member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

void requireObject(const Json& value) {
    if (!value.is_object()) {
        throw PageDocumentMisfit{};
    }
}

Document::Intent readIntent(const Json& entry) {
    const Json& intent = pageObject(entry, "intent");
    return Document::Intent{
        .id = pageString(intent, "id"),
        .platform = pageOptionalString(intent, "platform"),
        .storefront = pageString(intent, "storefront"),
    };
}

Document::Compatibility readCompatibility(const Json& row) {
    Document::Compatibility compatibility;
    if (!row.is_object()) {
        return compatibility;
    }
    compatibility.heading = pageLenientString(row, "heading");
    compatibility.text = pageLenientString(row, "text");
    if (compatibility.heading && compatibility.text) {
        return compatibility;
    }
    // A linkable text that cannot be read counts as absent.
    std::optional<std::string> raw;
    try {
        if (const Json* linkable = json::detail::member(row, "linkableText");
            linkable != nullptr && !linkable->is_null()) {
            requireObject(*linkable);
            if (const Json* styled = json::detail::member(*linkable, "styledText");
                styled != nullptr && !styled->is_null()) {
                requireObject(*styled);
                raw = pageOptionalString(*styled, "rawText");
            }
        }
    } catch (const PageDocumentMisfit&) {
        raw.reset();
    }
    if (raw) {
        if (auto marked = Document::Compatibility::markdownRow(*raw)) {
            compatibility.heading = std::move(marked->heading);
            compatibility.text = std::move(marked->text);
        }
    }
    return compatibility;
}

std::vector<Document::Information> readInformation(const Json& shelfMapping) {
    const Json& shelf = pageObject(shelfMapping, "information");
    std::vector<Document::Information> information;
    for (const Json& item : pageArray(shelf, "items")) {
        requireObject(item);
        Document::Information rows;
        if (const Json* list = json::detail::member(item, "items");
            list != nullptr && !list->is_null()) {
            if (!list->is_array()) {
                throw PageDocumentMisfit{};
            }
            for (const Json& row : *list) {
                rows.items.push_back(readCompatibility(row));
            }
        }
        information.push_back(std::move(rows));
    }
    return information;
}

std::vector<Document::HistoryShelf> readHistory(const Json& shelfMapping) {
    const Json& pageData = pageObject(
        pageObject(pageObject(shelfMapping, "mostRecentVersion"), "seeAllAction"), "pageData");
    std::vector<Document::HistoryShelf> shelves;
    for (const Json& shelf : pageArray(pageData, "shelves")) {
        requireObject(shelf);
        Document::HistoryShelf history;
        for (const Json& item : pageArray(shelf, "items")) {
            requireObject(item);
            history.items.push_back(Document::Version{
                .primarySubtitle = pageString(item, "primarySubtitle"),
                .text = pageOptionalString(item, "text"),
                .secondarySubtitle = pageLenientString(item, "secondarySubtitle"),
            });
        }
        shelves.push_back(std::move(history));
    }
    return shelves;
}

// Never fails: a number or a decimal text from 1 up; anything else is no value.
std::optional<Document::ReleaseNumber> readReleaseNumber(const Json& product) {
    const Json* value = json::detail::member(product, "externalVersionIdentifier");
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    std::optional<std::int64_t> number;
    if (value->is_string()) {
        number = appstore_detail::signedDecimal(value->get_ref<const std::string&>());
    } else {
        number = json::detail::decode<std::int64_t>(*value);
    }
    if (number && *number < 1) {
        number.reset();
    }
    return Document::ReleaseNumber{.value = number};
}

Document readDocument(const Json& root) {
    requireObject(root);
    Document document;
    for (const Json& entry : pageArray(root, "data")) {
        requireObject(entry);
        Document::Intent intent = readIntent(entry);
        const Json& product = pageObject(entry, "data");
        Document::Product data;
        for (const Json& platform : pageArray(product, "appPlatforms")) {
            if (!platform.is_string()) {
                throw PageDocumentMisfit{};
            }
            data.appPlatforms.push_back(platform.get<std::string>());
        }
        data.bundleId = pageString(pageObject(product, "lockup"), "bundleId");
        const Json& shelfMapping = pageObject(product, "shelfMapping");
        data.history = readHistory(shelfMapping);
        data.information = readInformation(shelfMapping);
        data.externalVersionIdentifier = readReleaseNumber(product);
        document.data.push_back(Document::Entry{std::move(intent), std::move(data)});
    }
    return document;
}

DeviceDocument readDeviceDocument(const Json& root) {
    requireObject(root);
    DeviceDocument document;
    for (const Json& entry : pageArray(root, "data")) {
        requireObject(entry);
        Document::Intent intent = readIntent(entry);
        const Json& product = pageObject(entry, "data");
        DeviceDocument::Product data;
        data.bundleId = pageString(pageObject(product, "lockup"), "bundleId");
        data.information = readInformation(pageObject(product, "shelfMapping"));
        document.data.push_back(DeviceDocument::Entry{std::move(intent), std::move(data)});
    }
    return document;
}

// The JSON text of the first "serialized-server-data" script element, parsed.
std::optional<Json> embeddedDocument(std::string_view page) {
    if (page.size() > AppStoreProductPage::kMaxPageBytes || !unicode::isValidUtf8(page)) {
        return std::nullopt;
    }
    RegexOptions options = pageRegexOptions(AppStoreProductPage::kMaxPageBytes);
    options.timeLimit = kPageSearchTimeLimit;
    const auto script = Regex::compile(
        R"re(<script\b[^>]*\bid\s*=\s*["']serialized-server-data["'][^>]*>(.*?)</script\s*>)re",
        options);
    if (!script) {
        return std::nullopt;
    }
    const auto match = script->firstMatch(page);
    if (!match || match->groups.size() < 2 || !match->groups[1]) {
        return std::nullopt;
    }
    return json::parse(*match->groups[1]);
}

// The compatibility rows of an entry, in order.
std::vector<const Document::Compatibility*> pageRows(
    const std::vector<Document::Information>& information) {
    std::vector<const Document::Compatibility*> rows;
    for (const auto& item : information) {
        for (const auto& row : item.items) {
            rows.push_back(&row);
        }
    }
    return rows;
}

bool intentMatches(const Document::Intent& intent, std::int64_t storeID, std::string_view region,
                   bool platformMayBeAbsent) {
    if (intent.id != std::to_string(storeID)) {
        return false;
    }
    if (intent.platform ? *intent.platform != "mac" : !platformMayBeAbsent) {
        return false;
    }
    return unicode::equalsIgnoringCase(intent.storefront, region);
}

std::string trimmedSpacesAndTabs(std::string_view text) {
    return unicode::trimWhitespace(text);
}

}  // namespace

std::optional<AppStoreProductPage::Release> AppStoreProductPage::parse(std::string_view page,
                                                                       std::string_view bundleID,
                                                                       std::int64_t storeID,
                                                                       std::string_view region,
                                                                       bool macOnly) {
    const auto root = embeddedDocument(page);
    if (!root) {
        return std::nullopt;
    }
    Document document;
    try {
        document = readDocument(*root);
    } catch (const PageDocumentMisfit&) {
        return std::nullopt;
    }
    // Only the first entry that qualifies is examined.
    const Document::Entry* entry = nullptr;
    for (const auto& candidate : document.data) {
        if (intentMatches(candidate.intent, storeID, region, macOnly)) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return std::nullopt;
    }
    const Document::Product& product = entry->data;
    if (std::find(product.appPlatforms.begin(), product.appPlatforms.end(), "mac") ==
            product.appPlatforms.end() ||
        !unicode::equalsIgnoringCase(product.bundleId, bundleID)) {
        return std::nullopt;
    }
    if (product.history.empty() || product.history.front().items.empty()) {
        return std::nullopt;
    }
    const Document::Version& newest = product.history.front().items.front();
    const auto versionShape = Regex::compile("^[0-9]+(?:\\.[0-9]+)*$");
    if (!versionShape || !versionShape->matchesWhole(newest.primarySubtitle)) {
        return std::nullopt;
    }
    const Document::Compatibility* macRow = nullptr;
    for (const auto* row : pageRows(product.information)) {
        if (row->heading == "Mac") {
            macRow = row;
            break;
        }
    }
    if (macRow == nullptr || !macRow->text) {
        return std::nullopt;
    }
    const auto minimumOS =
        Regex::compile(R"re(\bmacOS\s+([0-9]+(?:\.[0-9]+)*)(?![0-9.]))re", pageRegexOptions());
    const auto minimum = minimumOS ? minimumOS->firstMatch(*macRow->text) : std::nullopt;
    if (!minimum || minimum->groups.size() < 2 || !minimum->groups[1]) {
        return std::nullopt;
    }
    const auto chip =
        Regex::compile(R"re((?<![A-Za-z])Apple\s+(M[0-9]+)(?![0-9]))re", pageRegexOptions());
    return Release{
        .version = newest.primarySubtitle,
        .minimumOS = *minimum->groups[1],
        .notes = newest.text,
        .needsAppleSilicon = chip && chip->matches(*macRow->text),
        .releaseID = product.externalVersionIdentifier ? product.externalVersionIdentifier->value
                                                       : std::nullopt,
        .releasedAt = releaseDate(newest.secondarySubtitle),
    };
}

std::optional<bool> AppStoreProductPage::namesMac(std::string_view page, std::string_view bundleID,
                                                  std::int64_t storeID, std::string_view region) {
    const auto root = embeddedDocument(page);
    if (!root) {
        return std::nullopt;
    }
    DeviceDocument document;
    try {
        document = readDeviceDocument(*root);
    } catch (const PageDocumentMisfit&) {
        return std::nullopt;
    }
    const DeviceDocument::Entry* entry = nullptr;
    for (const auto& candidate : document.data) {
        if (intentMatches(candidate.intent, storeID, region, false)) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr || !unicode::equalsIgnoringCase(entry->data.bundleId, bundleID)) {
        return std::nullopt;
    }
    std::set<std::string, std::less<>> headings;
    for (const auto* row : pageRows(entry->data.information)) {
        if (row->heading) {
            headings.insert(*row->heading);
        }
    }
    if (!headings.contains("iPhone") && !headings.contains("iPad")) {
        return std::nullopt;
    }
    return headings.contains("Mac");
}

std::optional<Date> AppStoreProductPage::releaseDate(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string date = trimmedSpacesAndTabs(*text);
    if (const auto zoneName = date.find('('); zoneName != std::string::npos) {
        date = trimmedSpacesAndTabs(std::string_view(date).substr(0, zoneName));
    }
    if (date.empty()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("EEE MMM dd yyyy HH:mm:ss 'GMT'Z", -1, US_INV),
                                 icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC", -1, US_INV)));
    format.setLenient(false);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(date);
    icu::ParsePosition position(0);
    const UDate milliseconds = format.parse(input, position);
    // The whole text must be read, as a date formatter's strict reading demands.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    return dates::fromSecondsSinceReferenceDate(milliseconds / 1000.0 - 978'307'200.0);
}

std::optional<AppStoreProductPage::Document::Compatibility::Row>
AppStoreProductPage::Document::Compatibility::markdownRow(std::string_view raw) {
    // A carriage return and the line feed after it are one character, and not a line feed.
    std::size_t lineFeed = raw.find('\n');
    while (lineFeed != std::string_view::npos && lineFeed > 0 && raw[lineFeed - 1] == '\r') {
        lineFeed = raw.find('\n', lineFeed + 1);
    }
    if (lineFeed == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view firstLine = raw.substr(0, lineFeed);
    std::string heading = trimmedSpacesAndTabs(firstLine);
    if (heading.starts_with("**") && heading.ends_with("**") &&
        unicode::characterCount(heading) >= 5) {
        heading = trimmedSpacesAndTabs(std::string_view(heading).substr(2, heading.size() - 4));
    }
    if (heading.empty() || heading.find('*') != std::string::npos) {
        return std::nullopt;
    }
    return Row{.heading = std::move(heading), .text = std::string(raw.substr(lineFeed + 1))};
}

}  // namespace quellmark
