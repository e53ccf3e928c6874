#include "QuellmarkCore/sources/curated/CuratedFeed.hpp"

#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

#include <charconv>
#include <chrono>

namespace quellmark {

namespace {

constexpr std::string_view kUnusableSecurityRecord = "not a security record this build can use";

// A key is written when the object holds it with a value other than null.
bool isWrittenKey(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// The "updater" object as the catalogue writes it; throws JsonDecodeError for a missing name or a
// value of another type.
std::optional<ManagedUpdater> writtenUpdater(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw JsonDecodeError("updater", "The updater is not an object.");
    }
    const auto name = json::required<std::string>(object, "name");
    const auto bundleID = json::optionalStrict<std::string>(object, "bundleID");
    const auto url = json::optionalStrict<std::string>(object, "url");

    ManagedUpdater updater;
    updater.name = unicode::trimWhitespaceAndNewlines(name);
    if (updater.name.empty()) {
        return std::nullopt;
    }
    if (bundleID) {
        if (auto trimmed = unicode::trimWhitespaceAndNewlines(*bundleID); !trimmed.empty()) {
            updater.bundleID = std::move(trimmed);
        }
    }
    if (url) {
        updater.url = CuratedRule::httpsAddress(*url);
        if (!updater.url) {
            return std::nullopt;
        }
    }
    return updater;
}

// A signed 64-bit decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> signedWholeNumber(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    const std::string_view digits = plus ? text.substr(1) : text;
    if (digits.empty() || (plus && digits.front() == '-')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

int twoDigits(std::string_view text) {
    return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

// ---- Entry ----

CuratedFeed::Entry::Entry(Fields fields)
    : bundleID(std::move(fields.bundleID)),
      name(std::move(fields.name)),
      check(std::move(fields.check)),
      download(std::move(fields.download)),
      selfUpdating(fields.selfUpdating),
      minimumOS(std::move(fields.minimumOS)),
      updater(std::move(fields.updater)),
      page(std::move(fields.page)),
      ownUpdater(fields.ownUpdater),
      downloads(std::move(fields.downloads)),
      installedMajor(std::move(fields.installedMajor)) {
    installedMajorUnreadable = installedMajor && !CuratedRule::isWholeNumber(*installedMajor);
    unreadableKeys = check.unreadableKeys;
    if (installedMajorUnreadable) {
        unreadableKeys.emplace_back("installedMajor");
    }
}

bool CuratedFeed::Entry::answers(const InstalledApp& app) const {
    if (!installedMajor || installedMajorUnreadable) {
        return !installedMajorUnreadable;
    }
    const auto trimmed = unicode::trimWhitespace(*installedMajor);
    if (trimmed.empty()) {
        return false;
    }
    const auto wanted = signedWholeNumber(trimmed);
    if (!wanted) {
        return false;
    }
    const auto major = AppVersion::majorComponent(app.shortVersion);
    return major && *major == *wanted;
}

std::optional<ManagedSource> CuratedFeed::Entry::managedSource() const {
    if (unreadableVerdict) {
        return std::nullopt;
    }
    if (check.type == Check::managed) {
        return updater ? std::optional(ManagedSource::vendor(*updater)) : std::nullopt;
    }
    if (check.type == Check::discontinued) {
        return ManagedSource::discontinued(page);
    }
    return std::nullopt;
}

bool CuratedFeed::Entry::namesBetaFeed() const {
    return check.type == "sparkle" && check.betaFeed.has_value();
}

std::optional<std::string> CuratedFeed::Entry::familyPrefix() const {
    if (!bundleID.ends_with(".*")) {
        return std::nullopt;
    }
    const std::string prefix = bundleID.substr(0, bundleID.size() - 1);
    const std::string_view pieces = std::string_view(prefix).substr(0, prefix.size() - 1);
    std::size_t count = 0;
    std::size_t from = 0;
    while (true) {
        const auto dot = pieces.find('.', from);
        const auto piece =
            pieces.substr(from, dot == std::string_view::npos ? pieces.npos : dot - from);
        if (piece.empty() || piece.find('*') != std::string_view::npos) {
            return std::nullopt;
        }
        ++count;
        if (dot == std::string_view::npos) {
            break;
        }
        from = dot + 1;
    }
    if (count < 2) {
        return std::nullopt;
    }
    return prefix;
}

// ---- Security record ----

const std::set<std::string, std::less<>>& CuratedFeed::SecurityRecord::sources() {
    static const std::set<std::string, std::less<>> kSources{"vendor", "sofa"};
    return kSources;
}

std::optional<Date> CuratedFeed::SecurityRecord::publishedDate(std::string_view text) {
    if (unicode::characterCount(text) != 10 || text.size() != 10 || text[4] != '-' ||
        text[7] != '-') {
        return std::nullopt;
    }
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const int year = twoDigits(text.substr(0, 2)) * 100 + twoDigits(text.substr(2, 2));
    const std::chrono::year_month_day day{
        std::chrono::year{year},
        std::chrono::month{static_cast<unsigned>(twoDigits(text.substr(5, 2)))},
        std::chrono::day{static_cast<unsigned>(twoDigits(text.substr(8, 2)))}};
    // Year 0 is no year of the calendar the dates are written in.
    if (year == 0 || !day.ok()) {
        return std::nullopt;
    }
    return Date(std::chrono::sys_days(day));
}

// ---- Document ----

CuratedFeed::CuratedFeed(std::int64_t formatVersion, std::vector<Entry> apps,
                         std::vector<SecurityRecord> security)
    : formatVersion(formatVersion), apps(std::move(apps)), security(std::move(security)) {
    if (this->security.size() > maxSecurityRecords) {
        this->security.resize(maxSecurityRecords);
    }
}

std::optional<CuratedFeed::Entry> CuratedFeed::screenSaverEntry(std::string_view bundleID) const {
    for (const auto& entry : apps) {
        if (entry.bundleID == bundleID) {
            return entry;
        }
    }
    const Entry* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& entry : apps) {
        const auto prefix = entry.familyPrefix();
        if (prefix && bundleID.size() > prefix->size() && bundleID.starts_with(*prefix) &&
            (best == nullptr || prefix->size() > bestLength)) {
            best = &entry;
            bestLength = prefix->size();
        }
    }
    return best ? std::optional<Entry>(*best) : std::nullopt;
}

// ---- JSON ----

void from_json(const nlohmann::json& j, CuratedFeed::Check& check) {
    CuratedFeed::Check read;
    read.type = json::required<std::string>(j, "type");
    read.url = json::optionalStrict<std::string>(j, "url");
    read.path = json::optionalStrict<std::string>(j, "path");
    read.pattern = json::optionalStrict<std::string>(j, "pattern");
    read.downloadPattern = json::optionalStrict<std::string>(j, "downloadPattern");
    read.minimumOSPattern = json::optionalStrict<std::string>(j, "minimumOSPattern");
    read.token = json::optionalStrict<std::string>(j, "token");

    const auto downloadPath = CuratedRule::lenientString(j, "downloadPath");
    const auto downloadPaths = CuratedRule::lenientChipMap(j, "downloadPaths");
    const auto downloadPatterns = CuratedRule::lenientChipMap(j, "downloadPatterns");
    auto downloadPage = CuratedRule::lenientString(j, "downloadPage");
    if (downloadPage.value && !CuratedRule::isHTTPSOnceFilled(*downloadPage.value)) {
        downloadPage = {std::nullopt, true};
    }
    const auto feed = CuratedRule::lenientHTTPS(j, "feed");
    const auto betaFeed = CuratedRule::lenientHTTPS(j, "betaFeed");
    const auto betaPattern = CuratedRule::lenientString(j, "betaPattern");

    read.downloadPath = downloadPath.value;
    read.downloadPaths = downloadPaths.value;
    read.downloadPatterns = downloadPatterns.value;
    read.downloadPage = downloadPage.value;
    read.feed = feed.value;
    read.betaFeed = betaFeed.value;
    read.betaPattern = betaPattern.value;

    const std::pair<std::string_view, bool> refused[] = {
        {"downloadPath", downloadPath.unreadable},
        {"downloadPaths", downloadPaths.unreadable},
        {"downloadPatterns", downloadPatterns.unreadable},
        {"downloadPage", downloadPage.unreadable},
        {"feed", feed.unreadable},
        {"betaFeed", betaFeed.unreadable},
        {"betaPattern", betaPattern.unreadable},
    };
    for (const auto& [key, unreadable] : refused) {
        if (unreadable) {
            read.unreadableKeys.emplace_back(key);
        }
    }
    check = std::move(read);
}

void to_json(nlohmann::json& j, const CuratedFeed::Check& check) {
    j = nlohmann::json::object();
    j["type"] = check.type;
    json::setOptional(j, "url", check.url);
    json::setOptional(j, "path", check.path);
    json::setOptional(j, "pattern", check.pattern);
    json::setOptional(j, "downloadPattern", check.downloadPattern);
    json::setOptional(j, "minimumOSPattern", check.minimumOSPattern);
    json::setOptional(j, "token", check.token);
    json::setOptional(j, "downloadPath", check.downloadPath);
    json::setOptional(j, "downloadPaths", check.downloadPaths);
    json::setOptional(j, "downloadPatterns", check.downloadPatterns);
    json::setOptional(j, "downloadPage", check.downloadPage);
    json::setOptional(j, "feed", check.feed);
    json::setOptional(j, "betaFeed", check.betaFeed);
    json::setOptional(j, "betaPattern", check.betaPattern);
}

void from_json(const nlohmann::json& j, CuratedFeed::Entry& entry) {
    CuratedFeed::Entry read;
    read.bundleID = json::required<std::string>(j, "bundleID");
    read.name = json::required<std::string>(j, "name");
    read.check = json::required<CuratedFeed::Check>(j, "check");
    read.download = json::optionalStrict<std::string>(j, "download");
    read.selfUpdating = json::optionalStrict<bool>(j, "selfUpdating");
    read.minimumOS = json::optional<std::string>(j, "minimumOS");
    read.ownUpdater = json::optional<bool>(j, "ownUpdater");

    const bool updaterWritten = isWrittenKey(j, "updater");
    if (updaterWritten) {
        try {
            read.updater = writtenUpdater(j.at("updater"));
        } catch (const JsonDecodeError&) {
            read.updater = std::nullopt;
        }
    }
    const bool pageWritten = isWrittenKey(j, "page");
    if (pageWritten) {
        const auto& page = j.at("page");
        if (page.is_string()) {
            read.page = CuratedRule::httpsAddress(page.get_ref<const std::string&>());
        }
    }
    read.unreadableVerdict = (updaterWritten && !read.updater) || (pageWritten && !read.page);

    auto downloads = CuratedRule::lenientChipMap(j, "downloads");
    if (downloads.value) {
        for (const auto& [chip, templateText] : *downloads.value) {
            if (!CuratedRule::isHTTPSOnceFilled(templateText)) {
                downloads = {std::nullopt, true};
                break;
            }
        }
    }
    read.downloads = downloads.value;

    const auto installedMajor = CuratedRule::lenientString(j, "installedMajor");
    if (installedMajor.value && !CuratedRule::isWholeNumber(*installedMajor.value)) {
        read.installedMajorUnreadable = true;
    } else {
        read.installedMajor = installedMajor.value;
        read.installedMajorUnreadable = installedMajor.unreadable;
    }

    read.unreadableKeys = read.check.unreadableKeys;
    if (downloads.unreadable) {
        read.unreadableKeys.emplace_back("downloads");
    }
    if (read.installedMajorUnreadable) {
        read.unreadableKeys.emplace_back("installedMajor");
    }
    entry = std::move(read);
}

void to_json(nlohmann::json& j, const CuratedFeed::Entry& entry) {
    j = nlohmann::json::object();
    j["bundleID"] = entry.bundleID;
    j["name"] = entry.name;
    j["check"] = entry.check;
    json::setOptional(j, "download", entry.download);
    json::setOptional(j, "selfUpdating", entry.selfUpdating);
    json::setOptional(j, "minimumOS", entry.minimumOS);
    json::setOptional(j, "updater", entry.updater);
    json::setOptional(j, "page", entry.page);
    json::setOptional(j, "ownUpdater", entry.ownUpdater);
    json::setOptional(j, "downloads", entry.downloads);
    json::setOptional(j, "installedMajor", entry.installedMajor);
}

void from_json(const nlohmann::json& j, CuratedFeed::SecurityRecord& record) {
    // Read in this order, so a missing or mistyped key is named as the reader meets it.
    const auto bundleID = json::required<std::string>(j, "bundleID");
    const auto name = json::required<std::string>(j, "name");
    const auto fixedIn = json::required<std::string>(j, "fixedIn");
    const auto published = json::required<std::string>(j, "published");
    const auto source = json::required<std::string>(j, "source");
    const auto advisory = json::required<std::string>(j, "advisoryURL");

    CuratedFeed::SecurityRecord read;
    read.bundleID = unicode::trimWhitespaceAndNewlines(bundleID);
    read.name = unicode::trimWhitespaceAndNewlines(name);
    read.fixedIn = unicode::trimWhitespaceAndNewlines(fixedIn);
    read.published = unicode::trimWhitespaceAndNewlines(published);
    read.source = unicode::trimWhitespaceAndNewlines(source);
    const auto advisoryURL =
        CuratedRule::httpsAddress(unicode::trimWhitespaceAndNewlines(advisory));
    if (read.bundleID.empty() || read.name.empty() || read.fixedIn.empty() || !advisoryURL ||
        !CuratedFeed::SecurityRecord::sources().contains(read.source) ||
        !CuratedFeed::SecurityRecord::publishedDate(read.published)) {
        throw JsonDecodeError("bundleID", std::string(kUnusableSecurityRecord));
    }
    read.advisoryURL = *advisoryURL;
    record = std::move(read);
}

void to_json(nlohmann::json& j, const CuratedFeed::SecurityRecord& record) {
    j = nlohmann::json::object();
    j["bundleID"] = record.bundleID;
    j["name"] = record.name;
    j["fixedIn"] = record.fixedIn;
    j["advisoryURL"] = record.advisoryURL;
    j["published"] = record.published;
    j["source"] = record.source;
}

void from_json(const nlohmann::json& j, CuratedFeed& feed) {
    CuratedFeed read;
    read.formatVersion = json::required<std::int64_t>(j, "formatVersion");
    const auto apps = j.find("apps");
    if (apps == j.end() || !apps->is_array()) {
        throw JsonDecodeError("apps", "The value \"apps\" is missing or not a list.");
    }
    read.apps.reserve(apps->size());
    for (const auto& element : *apps) {
        read.apps.push_back(element.get<CuratedFeed::Entry>());
    }
    if (const auto security = j.find("security"); security != j.end() && security->is_array()) {
        // Counted over every element looked at, usable or not: the rest is never read.
        std::size_t looked = 0;
        for (const auto& element : *security) {
            if (looked++ == CuratedFeed::maxSecurityRecords) {
                break;
            }
            try {
                read.security.push_back(element.get<CuratedFeed::SecurityRecord>());
            } catch (const JsonDecodeError&) {
                // An advisory this build cannot use is skipped, never fatal.
            } catch (const nlohmann::json::exception&) {
                break;  // the list itself cannot be read on: keep what was gathered
            }
        }
    }
    feed = std::move(read);
}

void to_json(nlohmann::json& j, const CuratedFeed& feed) {
    j = nlohmann::json::object();
    j["formatVersion"] = feed.formatVersion;
    j["apps"] = feed.apps;
    if (!feed.security.empty()) {
        j["security"] = feed.security;
    }
}

}  // namespace quellmark
