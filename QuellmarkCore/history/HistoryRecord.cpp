#include "QuellmarkCore/history/HistoryRecord.hpp"

#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/TextValue.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Json = nlohmann::json;
using OutcomeKind = HistoryRecord::Outcome::Kind;

// Seconds from 1970-01-01 to 2001-01-01, both at 00:00:00 UTC.
constexpr double kReferenceDateSince1970 = 978307200.0;

constexpr std::array<std::pair<OutcomeKind, std::string_view>, 4> kOutcomeNames = {{
    {OutcomeKind::installed, "installed"},
    {OutcomeKind::failed, "failed"},
    {OutcomeKind::skipped, "skipped"},
    {OutcomeKind::rolledBack, "rolledBack"},
}};

bool hasReason(OutcomeKind kind) {
    return kind == OutcomeKind::failed || kind == OutcomeKind::skipped;
}

bool isSet(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

bool isNonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

std::optional<std::string> cutToNotesLimit(std::optional<std::string> text) {
    if (text) {
        text = unicode::prefixCharacters(*text, HistoryRecord::notesLimit);
    }
    return text;
}

}  // namespace

std::string_view rawValue(StartedBy startedBy) noexcept {
    return startedBy == StartedBy::automatic ? "automatic" : "person";
}

std::optional<StartedBy> startedByFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(std::array{StartedBy::person, StartedBy::automatic}, text);
}

void to_json(Json& j, const HistoryRecord::Outcome& outcome) {
    Json body = Json::object();
    if (hasReason(outcome.kind)) {
        body["reason"] = outcome.reason;
    }
    for (const auto& [kind, name] : kOutcomeNames) {
        if (kind == outcome.kind) {
            j = Json::object();
            j[std::string(name)] = std::move(body);
            return;
        }
    }
}

void from_json(const Json& j, HistoryRecord::Outcome& outcome) {
    // Keys that name no case are ignored; exactly one case name must be there.
    const Json* body = nullptr;
    OutcomeKind found = OutcomeKind::installed;
    int names = 0;
    if (j.is_object()) {
        for (const auto& [kind, name] : kOutcomeNames) {
            if (const auto it = j.find(name); it != j.end()) {
                ++names;
                body = &*it;
                found = kind;
            }
        }
    }
    if (names != 1) {
        throw JsonDecodeError("outcome", "Invalid number of keys found, expected one.");
    }
    if (!body->is_object()) {
        throw JsonDecodeError("outcome", "The outcome's value is not an object.");
    }
    outcome.kind = found;
    outcome.reason = hasReason(found) ? json::required<std::string>(*body, "reason") : "";
}

HistoryRecord::HistoryRecord(Fields fields)
    : bundleID(std::move(fields.bundleID)),
      appName(std::move(fields.appName)),
      fromVersion(std::move(fields.fromVersion)),
      toVersion(std::move(fields.toVersion)),
      date(fields.date),
      outcome(std::move(fields.outcome)),
      channel(fields.channel),
      verified(fields.verified),
      diagnostic(std::move(fields.diagnostic)),
      releaseNotesURL(std::move(fields.releaseNotesURL)),
      releaseNotesText(cutToNotesLimit(std::move(fields.releaseNotesText))),
      madeOutsideQuellmark(fields.madeOutsideQuellmark),
      updatedWithHomebrew(fields.updatedWithHomebrew),
      offeredVersion(std::move(fields.offeredVersion)),
      offeredBuild(std::move(fields.offeredBuild)),
      shownFromVersion(std::move(fields.shownFromVersion)),
      shownToVersion(std::move(fields.shownToVersion)),
      startedBy(fields.startedBy),
      developerPage(std::move(fields.developerPage)) {}

HistoryRecord HistoryRecord::decode(const Json& element) {
    if (!element.is_object()) {
        throw JsonDecodeError({}, "The history entry is not an object.");
    }
    HistoryRecord record;
    record.bundleID = json::required<std::string>(element, "bundleID");
    record.appName = json::required<std::string>(element, "appName");
    record.fromVersion = json::required<std::string>(element, "fromVersion");
    record.toVersion = json::required<std::string>(element, "toVersion");
    record.date = json::required<Date>(element, "date");
    const auto outcome = element.find("outcome");
    if (outcome == element.end() || outcome->is_null()) {
        throw JsonDecodeError("outcome", "The data is missing the value \"outcome\".");
    }
    record.outcome = outcome->get<Outcome>();
    record.channel = json::required<UpdateChannel>(element, "channel");
    record.rawChannel = json::optional<std::string>(element, "channel");
    record.verified = json::optionalStrict<bool>(element, "verified");
    record.diagnostic = json::optional<UpdateRunDiagnostic>(element, "diagnostic");
    record.releaseNotesURL = json::optional<Url>(element, "releaseNotesURL");
    // Notes read back are kept whole: the cut applies to what a new record takes in.
    record.releaseNotesText = json::optional<std::string>(element, "releaseNotesText");
    record.madeOutsideQuellmark = json::optional<bool>(element, "madeOutsideQuellmark");
    record.updatedWithHomebrew = json::optional<bool>(element, "updatedWithHomebrew");
    record.offeredVersion = json::optional<std::string>(element, "offeredVersion");
    record.offeredBuild = json::optional<std::string>(element, "offeredBuild");
    record.shownFromVersion = json::optional<std::string>(element, "shownFromVersion");
    record.shownToVersion = json::optional<std::string>(element, "shownToVersion");
    if (const auto started = json::optional<std::string>(element, "startedBy")) {
        record.startedBy = startedByFromRawValue(*started);
    }
    record.developerPage = json::optional<Url>(element, "developerPage");
    return record;
}

Json HistoryRecord::encode() const {
    Json j = Json::object();
    j["bundleID"] = bundleID;
    j["appName"] = appName;
    j["fromVersion"] = fromVersion;
    j["toVersion"] = toVersion;
    j["date"] = json::encodeReferenceDate(date);
    j["outcome"] = outcome;
    j["channel"] = rawChannel ? *rawChannel : std::string(rawValue(channel));
    json::setOptional(j, "verified", verified);
    json::setOptional(j, "diagnostic", diagnostic);
    json::setOptional(j, "releaseNotesURL", releaseNotesURL);
    json::setOptional(j, "releaseNotesText", releaseNotesText);
    json::setOptional(j, "madeOutsideQuellmark", madeOutsideQuellmark);
    json::setOptional(j, "updatedWithHomebrew", updatedWithHomebrew);
    json::setOptional(j, "offeredVersion", offeredVersion);
    json::setOptional(j, "offeredBuild", offeredBuild);
    json::setOptional(j, "shownFromVersion", shownFromVersion);
    json::setOptional(j, "shownToVersion", shownToVersion);
    if (startedBy) {
        j["startedBy"] = std::string(rawValue(*startedBy));
    }
    json::setOptional(j, "developerPage", developerPage);
    return j;
}

void to_json(Json& j, const HistoryRecord& record) {
    j = record.encode();
}

std::string HistoryRecord::id() const {
    const double seconds = dates::secondsSinceReferenceDate(date) + kReferenceDateSince1970;
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
    std::string text = error == std::errc{} ? std::string(buffer.data(), end) : "0";
    // A whole number still reads as a fraction ("12.0").
    if (text.find_first_of(".eE") == std::string::npos &&
        text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
    }
    return bundleID + "-" + text;
}

bool HistoryRecord::isQuellmarkInstall() const {
    return outcome.kind == OutcomeKind::installed && !isSet(madeOutsideQuellmark);
}

bool HistoryRecord::isOutsideQuellmark() const {
    return isSet(madeOutsideQuellmark);
}

std::optional<HistoryWay> HistoryRecord::way() const {
    if (isSet(madeOutsideQuellmark)) {
        return HistoryWay::outside(isSet(updatedWithHomebrew));
    }
    if (!startedBy) {
        return std::nullopt;
    }
    return *startedBy == StartedBy::automatic ? HistoryWay::automatic() : HistoryWay::person();
}

std::optional<std::string> HistoryRecord::wayWords() const {
    const auto how = way();
    if (!how) {
        return std::nullopt;
    }
    const bool installed = outcome.kind == OutcomeKind::installed;
    switch (how->kind) {
        case HistoryWay::Kind::person:
            return installed ? tr("Updated by you in Quellmark")
                             : tr("Started by you in Quellmark");
        case HistoryWay::Kind::automatic:
            return installed ? tr("Updated automatically") : tr("Started automatically");
        case HistoryWay::Kind::outside:
            return how->homebrew ? tr("Updated with Homebrew") : tr("Updated outside Quellmark");
    }
    return std::nullopt;
}

bool HistoryRecord::wasUpdatedAutomatically() const {
    return isQuellmarkInstall() && startedBy == StartedBy::automatic;
}

HistoryRecord::Transition HistoryRecord::shownTransition() const {
    if (shownFromVersion && shownToVersion) {
        return {*shownFromVersion, *shownToVersion};
    }
    return {fromVersion, toVersion};
}

std::optional<std::string> HistoryRecord::successNote() const {
    if (outcome.kind == OutcomeKind::installed && isSet(verified)) {
        return std::string("verified");
    }
    return std::nullopt;
}

std::optional<std::string> HistoryRecord::installNote() const {
    if (!isQuellmarkInstall()) {
        return std::nullopt;
    }
    if (isVeskSourced(channel)) {
        return isSet(verified) ? tr("verified, via the Vesk") : tr("via the Vesk");
    }
    return successNote();
}

std::optional<std::string> HistoryRecord::rowNote() const {
    return isSet(madeOutsideQuellmark) ? wayWords() : installNote();
}

std::optional<std::string> HistoryRecord::shownReleaseNotes() const {
    return isNonEmpty(releaseNotesText) ? releaseNotesText : std::nullopt;
}

std::optional<std::string> HistoryRecord::notesToKeep(const AvailableUpdate& update,
                                                      const std::optional<FetchedNotes>& fetched) {
    if (isNonEmpty(update.release.releaseNotesText)) {
        return update.release.releaseNotesText;
    }
    if (isNonEmpty(update.notesFromSameRelease)) {
        return update.notesFromSameRelease;
    }
    if (fetched && fetched->kind == FetchedNotes::Kind::found && !fetched->text.empty()) {
        return fetched->text;
    }
    return std::nullopt;
}

bool HistoryRecord::throughHomebrew() const {
    return channel == UpdateChannel::homebrew || isSet(updatedWithHomebrew);
}

ReleaseNotesKey HistoryRecord::notesKey() const {
    return {bundleID, offeredVersion.value_or(toVersion), offeredBuild};
}

bool HistoryRecord::looksUpNotes() const {
    return outcome.kind == OutcomeKind::installed || outcome.kind == OutcomeKind::failed;
}

std::optional<std::string> HistoryRecord::shownReleaseNotes(
    const std::optional<FetchedNotes>& fetched) const {
    if (auto kept = shownReleaseNotes()) {
        return kept;
    }
    if (looksUpNotes() && fetched && fetched->kind == FetchedNotes::Kind::found &&
        !fetched->text.empty()) {
        return unicode::prefixCharacters(fetched->text, notesLimit);
    }
    return std::nullopt;
}

bool HistoryRecord::needsNotesLookup(const std::optional<FetchedNotes>& fetched) const {
    return looksUpNotes() && !isNonEmpty(releaseNotesText) &&
           (notesLink().has_value() || throughHomebrew()) && !fetched.has_value();
}

std::optional<Url> HistoryRecord::notesLink() const {
    if (!releaseNotesURL) {
        return std::nullopt;
    }
    // Only web pages are offered: the link is opened for the person.
    if (releaseNotesURL->scheme() != "http" && releaseNotesURL->scheme() != "https") {
        return std::nullopt;
    }
    if (unicode::lowercased(releaseNotesURL->host()) == homebrewPackagePagesHost &&
        releaseNotesURL->path().starts_with("/cask/")) {
        return std::nullopt;
    }
    return releaseNotesURL;
}

std::optional<Url> HistoryRecord::shownDeveloperPage(
    const std::optional<FetchedNotes>& fetched) const {
    return shownReleaseNotes(fetched) ? std::nullopt : developerPage;
}

bool HistoryRecord::saysHomebrewCarriesNone(const std::optional<FetchedNotes>& fetched) const {
    if (!throughHomebrew() || !looksUpNotes() || notesLink() || isNonEmpty(releaseNotesText) ||
        !fetched) {
        return false;
    }
    return fetched->kind == FetchedNotes::Kind::notFound ||
           (fetched->kind == FetchedNotes::Kind::found && fetched->text.empty());
}

bool HistoryRecord::offersWhatChanged() const {
    return isNonEmpty(releaseNotesText) || notesLink().has_value() || developerPage.has_value() ||
           (throughHomebrew() && looksUpNotes());
}

}  // namespace quellmark
