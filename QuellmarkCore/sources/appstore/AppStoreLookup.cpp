// One question to the App Store about one application: the lookup service's records, and the
// application's Mac page where the records alone cannot settle a point.

#include "QuellmarkCore/sources/appstore/AppStoreProductPage.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreSource.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

/// A present value of another type than its own makes the whole response unreadable.
template <class T>
std::optional<T> strictLookupField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (auto value = json::detail::decode<T>(*found)) {
        return value;
    }
    throw JsonDecodeError(key, "The value \"" + std::string(key) + "\" has the wrong type.",
                          std::string("found ") + found->type_name());
}

AppStoreSource::Lookup::Result lookupResultFrom(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw JsonDecodeError("results", "A lookup result is not an object.");
    }
    AppStoreSource::Lookup::Result result;
    result.trackId = strictLookupField<std::int64_t>(object, "trackId");
    result.version = strictLookupField<std::string>(object, "version");
    result.bundleId = strictLookupField<std::string>(object, "bundleId");
    result.kind = strictLookupField<std::string>(object, "kind");
    result.trackViewUrl = strictLookupField<std::string>(object, "trackViewUrl");
    result.releaseNotes = strictLookupField<std::string>(object, "releaseNotes");
    result.minimumOsVersion = strictLookupField<std::string>(object, "minimumOsVersion");
    if (const auto devices = object.find("supportedDevices");
        devices != object.end() && !devices->is_null()) {
        if (!devices->is_array()) {
            throw JsonDecodeError("supportedDevices",
                                  "The value \"supportedDevices\" is not a list.");
        }
        std::vector<std::string> names;
        for (const auto& device : *devices) {
            if (!device.is_string()) {
                throw JsonDecodeError("supportedDevices", "A supported device is not a text.");
            }
            names.push_back(device.get<std::string>());
        }
        result.supportedDevices = std::move(names);
    }
    result.currentVersionReleaseDate =
        strictLookupField<std::string>(object, "currentVersionReleaseDate");
    if (const auto size = object.find("fileSizeBytes"); size != object.end() && !size->is_null()) {
        LenientByteCount count;
        from_json(*size, count);
        result.fileSizeBytes = count;
    }
    return result;
}

bool isNewerStoreVersion(std::string_view candidate, std::string_view installed) {
    return AppVersion::compare(candidate, installed) == ComparisonResult::descending;
}

/// The records of `body` that carry the key, in any letter case.
std::vector<AppStoreSource::Lookup::Result> matchingLookupResults(const Bytes& body,
                                                                  std::string_view key) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    std::vector<AppStoreSource::Lookup::Result> matches;
    for (auto& result : AppStoreSource::Lookup::decode(text).results) {
        if (result.bundleId && unicode::equalsIgnoringCase(*result.bundleId, key)) {
            matches.push_back(std::move(result));
        }
    }
    return matches;
}

/// A page fetch whose failure leaves the release as built; a stop still ends the lookup.
std::optional<Bytes> optionalStorePage(const AppStoreSource::LookupInputs& in,
                                       const AppStoreSource::MacPage& page, std::stop_token stop) {
    try {
        return in.client->get(page.request, page.canonical, stop, in.request);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string_view pageText(const Bytes& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

/// The fields a Mac record and a wrapped application's iPhone record share.
RemoteRelease releaseFromLookupRecord(const AppStoreSource::Lookup::Result& record) {
    RemoteRelease release;
    release.latestVersion = record.version.value_or("");
    if (record.trackViewUrl) {
        release.releaseNotesURL = Url::parse(*record.trackViewUrl);
    }
    release.releaseNotesText = record.releaseNotes;
    release.storeID = record.trackId;
    if (record.currentVersionReleaseDate) {
        release.storeReleasedAt = dates::parseIso8601(*record.currentVersionReleaseDate);
    }
    release.stability = ReleaseStability::stable;
    release.isSelfUpdating = false;
    return release;
}

bool runsOlderMacOS(const std::optional<std::string>& runningOS, std::string_view minimum) {
    return runningOS && AppVersion::isComparable(*runningOS) &&
           AppVersion::compare(*runningOS, minimum) == ComparisonResult::ascending;
}

AppStoreSource::Answer macRecordAnswer(const AppStoreSource::LookupInputs& in,
                                       const AppStoreSource::Lookup::Result& record,
                                       std::stop_token stop) {
    if (!record.version || record.version->empty()) {
        return AppStoreSource::Answer::nothing(StoreLookupGap::noMacRecord);
    }
    RemoteRelease release = releaseFromLookupRecord(record);
    if (record.fileSizeBytes) {
        release.fileSizeBytes = record.fileSizeBytes->value;
    }
    release.minSystemVersion = record.minimumOsVersion;
    bool tooOld = false;
    if (record.minimumOsVersion && AppVersion::isComparable(*record.minimumOsVersion) &&
        runsOlderMacOS(in.runningOS, *record.minimumOsVersion)) {
        release.versionsNeedingNewerMacOS =
            std::map<std::string, std::string>{{*record.version, *record.minimumOsVersion}};
        tooOld = true;
    }
    const bool siliconTest = !tooOld && in.runsOnIntel;
    if (!siliconTest && !in.hasStoreReleaseID) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    if (!record.trackId || *record.trackId < 1 ||
        !isNewerStoreVersion(*record.version, in.installedVersion)) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    const auto page = AppStoreSource::macPage(in.region, *record.trackId, in.hourStamp);
    if (!page) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    const auto body = optionalStorePage(in, *page, stop);
    if (!body) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    const auto read =
        AppStoreProductPage::parse(pageText(*body), in.key, *record.trackId, in.region, true);
    if (!read || AppVersion::compare(read->version, *record.version) != ComparisonResult::same) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    release.storeReleaseID = read->releaseID;
    if (siliconTest && read->needsAppleSilicon) {
        release.needsAppleSilicon = true;
    }
    return AppStoreSource::Answer::release(std::move(release));
}

AppStoreSource::Answer wrappedRecordAnswer(const AppStoreSource::LookupInputs& in,
                                           const AppStoreSource::Lookup::Result& record,
                                           std::stop_token stop) {
    RemoteRelease release = releaseFromLookupRecord(record);
    release.storeRecordIsIOSApp = true;
    release.storeOffer = in.ledger
                             ? in.ledger->verdict(in.bundleID, release.storeReleasedAt, in.now)
                             : StoreOfferVerdict::unconfirmed;
    if (release.storeOffer == StoreOfferVerdict::offeredHere ||
        !isNewerStoreVersion(release.latestVersion, in.installedVersion)) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    const auto page = AppStoreSource::macPage(in.region, *record.trackId, in.hourStamp);
    if (!page) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    const auto body = optionalStorePage(in, *page, stop);
    if (!body) {
        return AppStoreSource::Answer::release(std::move(release));
    }
    if (AppStoreProductPage::namesMac(pageText(*body), in.key, *record.trackId, in.region) ==
        false) {
        release.storeOffer = StoreOfferVerdict::notOfferedHere;
        release.storePageNamesNoMac = true;
    }
    return AppStoreSource::Answer::release(std::move(release));
}

AppStoreSource::Answer macPageAnswer(const AppStoreSource::LookupInputs& in,
                                     const AppStoreSource::Lookup::Result& record,
                                     std::stop_token stop) {
    const std::int64_t storeID = *record.trackId;
    const auto page = AppStoreSource::macPage(in.region, storeID, in.hourStamp);
    if (!page) {
        return AppStoreSource::Answer::nothing(StoreLookupGap::noMacRecord);
    }
    const auto body = in.client->get(page->request, page->canonical, stop, in.request);
    if (!body) {
        return AppStoreSource::Answer::nothing(StoreLookupGap::noMacRecord);
    }
    const auto read =
        AppStoreProductPage::parse(pageText(*body), in.key, storeID, in.region, false);
    if (!read) {
        return AppStoreSource::Answer::nothing(StoreLookupGap::macPageUnreadable);
    }
    RemoteRelease release;
    release.latestVersion = read->version;
    release.releaseNotesURL = page->canonical;
    release.releaseNotesText = read->notes;
    release.minSystemVersion = read->minimumOS;
    release.storeID = storeID;
    release.storeReleasedAt = read->releasedAt;
    release.stability = ReleaseStability::stable;
    release.isSelfUpdating = false;
    release.storeReleaseID = read->releaseID;
    if (runsOlderMacOS(in.runningOS, read->minimumOS)) {
        release.versionsNeedingNewerMacOS =
            std::map<std::string, std::string>{{read->version, read->minimumOS}};
    }
    if (in.runsOnIntel && read->needsAppleSilicon) {
        release.needsAppleSilicon = true;
    }
    return AppStoreSource::Answer::release(std::move(release));
}

}  // namespace

AppStoreLookupError AppStoreLookupError::macPageUnreadable() {
    return AppStoreLookupError(Kind::macPageUnreadable,
                               tr("the App Store's Mac page for this app could not be read"));
}

AppStoreSource::Lookup AppStoreSource::Lookup::decode(std::string_view body) {
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw JsonDecodeError({}, "The lookup answer is not a JSON object.");
    }
    const auto results = document.find("results");
    if (results == document.end() || !results->is_array()) {
        throw JsonDecodeError("results", "The lookup answer has no list of results.");
    }
    Lookup lookup;
    for (const auto& element : *results) {
        lookup.results.push_back(lookupResultFrom(element));
    }
    return lookup;
}

std::string AppStoreSource::hourStamp(Date now) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return std::to_string(seconds / 3'600);
}

std::optional<AppStoreSource::MacPage> AppStoreSource::macPage(std::string_view region,
                                                               std::int64_t storeID,
                                                               std::string_view hour) {
    const auto base = Url::parse("https://" + std::string(kStoreWebHost) + "/" +
                                 unicode::lowercased(region) + "/app/id" + std::to_string(storeID));
    if (!base) {
        return std::nullopt;
    }
    try {
        Url canonical = base->withQueryItems({{"platform", "mac"}});
        Url request = base->withQueryItems({{"platform", "mac"}, {"fresh", std::string(hour)}});
        return MacPage{std::move(canonical), std::move(request)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AppStoreSource::Answer AppStoreSource::lookUpAnswer(const LookupInputs& in, std::stop_token stop) {
    std::vector<Url::QueryItem> items{{"bundleId", in.key}, {"country", in.region}};
    std::optional<Url> canonical;
    std::optional<Url> request;
    try {
        canonical = in.lookupBase.withQueryItems(items);
        items.emplace_back("fresh", in.hourStamp);
        request = in.lookupBase.withQueryItems(items);
    } catch (const std::exception&) {
        return Answer::nothing(StoreLookupGap::noRecord);
    }
    if (in.lookupBase.empty() || canonical->empty() || request->empty()) {
        return Answer::nothing(StoreLookupGap::noRecord);
    }
    const auto first = in.client->get(*request, *canonical, stop, in.request);
    if (!first) {
        return Answer::nothing(StoreLookupGap::noRecord);
    }
    auto matches = matchingLookupResults(*first, in.key);
    if (matches.empty()) {
        // The service is known to miss a record now and then that a second question finds.
        items.emplace_back("retry", "1");
        std::optional<Url> retry;
        try {
            retry = in.lookupBase.withQueryItems(items);
        } catch (const std::exception&) {
        }
        if (retry) {
            if (const auto again = in.client->get(*retry, *canonical, stop, in.request)) {
                matches = matchingLookupResults(*again, in.key);
            }
        }
        if (matches.empty()) {
            return Answer::nothing(StoreLookupGap::noRecord);
        }
    }
    for (const auto& match : matches) {
        if (match.kind == "mac-software") {
            return macRecordAnswer(in, match, stop);
        }
    }
    const Lookup::Result* phone = nullptr;
    for (const auto& match : matches) {
        if (match.kind == "software") {
            phone = &match;
            break;
        }
    }
    if (phone == nullptr || !phone->trackId || *phone->trackId < 1) {
        return Answer::nothing(StoreLookupGap::noMacRecord);
    }
    if (in.isWrapped && phone->version && !phone->version->empty()) {
        return wrappedRecordAnswer(in, *phone, stop);
    }
    return macPageAnswer(in, *phone, stop);
}

}  // namespace quellmark
