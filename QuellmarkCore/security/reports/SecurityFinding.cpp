#include "QuellmarkCore/security/reports/SecurityFinding.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/TextValue.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

using Kind = SecurityFinding::Kind;
using Source = SecurityFinding::EvidenceSource;

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<Url> httpsOnly(std::optional<Url> url) {
    if (url && url->scheme() != "https") {
        return std::nullopt;
    }
    return url;
}

// "March 2021" in the locale's own words and order, in the local time zone.
std::string monthAndYear(Date date, std::string_view localeName) {
    const icu::Locale locale = localeName.empty() ? icu::Locale::getDefault()
                                                  : icu::Locale(std::string(localeName).c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern =
        U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString("yMMMM"), status)
                          : icu::UnicodeString("MMMM y");
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        pattern = icu::UnicodeString("MMMM y");
    }
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) {
        return dates::formatIso8601(date).substr(0, 7);
    }
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString out;
    format.format(static_cast<UDate>(millis), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

bool sameFixVersion(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    return AppVersion::isComparable(a) && AppVersion::isComparable(b) &&
           AppVersion::compare(a, b) == ComparisonResult::same;
}

}  // namespace

std::string_view rawValue(SecuritySection value) {
    switch (value) {
        case SecuritySection::securityUpdates:
            return "securityUpdates";
        case SecuritySection::worthALook:
            return "worthALook";
        case SecuritySection::trust:
            return "trust";
    }
    return "trust";
}

std::optional<SecuritySection> securitySectionFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllSecuritySections, text);
}

std::string title(SecuritySection value) {
    switch (value) {
        case SecuritySection::securityUpdates:
            return tr("Security updates");
        case SecuritySection::worthALook:
            return tr("Worth a look");
        case SecuritySection::trust:
            return tr("Trust");
    }
    return tr("Trust");
}

std::string_view rawValue(SecurityLayer value) {
    switch (value) {
        case SecurityLayer::verifiedFix:
            return "1";
        case SecurityLayer::criticalUpdate:
            return "2a";
        case SecurityLayer::releaseNotes:
            return "2b";
        case SecurityLayer::outdatedEngine:
            return "3";
        case SecurityLayer::noLongerUpdated:
            return "4";
        case SecurityLayer::trust:
            return "5";
    }
    return "5";
}

std::optional<SecurityLayer> securityLayerFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllSecurityLayers, text);
}

SecuritySection sectionOf(SecurityLayer value) {
    switch (value) {
        case SecurityLayer::verifiedFix:
        case SecurityLayer::criticalUpdate:
            return SecuritySection::securityUpdates;
        case SecurityLayer::releaseNotes:
        case SecurityLayer::outdatedEngine:
        case SecurityLayer::noLongerUpdated:
            return SecuritySection::worthALook;
        case SecurityLayer::trust:
            return SecuritySection::trust;
    }
    return SecuritySection::trust;
}

bool countsAsSecurityUpdate(SecurityLayer value) {
    return value == SecurityLayer::verifiedFix || value == SecurityLayer::criticalUpdate;
}

void to_json(nlohmann::json& j, SecurityLayer value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, SecurityLayer& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto found = securityLayerFromRawValue(j.get_ref<const std::string&>());
    if (!found) {
        throw JsonDecodeError({}, "The security layer is not known.");
    }
    value = *found;
}

std::string_view rawValue(SecurityFinding::Kind value) {
    switch (value) {
        case Kind::securityFix:
            return "securityFix";
        case Kind::criticalUpdate:
            return "criticalUpdate";
        case Kind::releaseNotesMentionSecurity:
            return "releaseNotesMentionSecurity";
        case Kind::outdatedEngine:
            return "outdatedEngine";
        case Kind::noLongerUpdated:
            return "noLongerUpdated";
        case Kind::notNotarized:
            return "notNotarized";
        case Kind::signatureBroken:
            return "signatureBroken";
        case Kind::unsigned_:
            return "unsigned";
        case Kind::developerChanged:
            return "developerChanged";
    }
    return "securityFix";
}

std::optional<SecurityFinding::Kind> securityFindingKindFromRawValue(std::string_view text) {
    return caseWithRawValue(SecurityFinding::allKinds, text);
}

std::string_view rawValue(SecurityFinding::EvidenceSource value) {
    switch (value) {
        case Source::curated:
            return "curated";
        case Source::sofa:
            return "sofa";
        case Source::homebrew:
            return "homebrew";
        case Source::github:
            return "github";
        case Source::appcast:
            return "appcast";
        case Source::releaseNotes:
            return "releaseNotes";
        case Source::electron:
            return "electron";
        case Source::sparkleFramework:
            return "sparkleFramework";
        case Source::catalog:
            return "catalog";
        case Source::codeSignature:
            return "codeSignature";
    }
    return "curated";
}

std::optional<SecurityFinding::EvidenceSource> evidenceSourceFromRawValue(std::string_view text) {
    return caseWithRawValue(SecurityFinding::allEvidenceSources, text);
}

int precedence(SecurityFinding::Kind value) {
    switch (value) {
        case Kind::securityFix:
            return 0;
        case Kind::criticalUpdate:
            return 1;
        case Kind::releaseNotesMentionSecurity:
            return 2;
        case Kind::outdatedEngine:
            return 3;
        case Kind::noLongerUpdated:
            return 4;
        case Kind::developerChanged:
            return 5;
        case Kind::signatureBroken:
            return 6;
        case Kind::unsigned_:
            return 7;
        case Kind::notNotarized:
            return 8;
    }
    return 8;
}

SecurityFinding SecurityFinding::make(Fields fields) {
    SecurityFinding finding;
    finding.kind = fields.kind;
    finding.evidence = fields.evidence;
    finding.fixedIn = nonEmpty(std::move(fields.fixedIn));
    finding.sourceURL = httpsOnly(std::move(fields.sourceURL));
    finding.subject = nonEmpty(std::move(fields.subject));
    finding.previous = nonEmpty(std::move(fields.previous));
    finding.lastRelease = fields.lastRelease;
    finding.quote = nonEmpty(std::move(fields.quote));
    return finding;
}

SecurityLayer SecurityFinding::layer() const {
    switch (kind) {
        case Kind::securityFix:
            return SecurityLayer::verifiedFix;
        case Kind::criticalUpdate:
            return SecurityLayer::criticalUpdate;
        case Kind::releaseNotesMentionSecurity:
            return SecurityLayer::releaseNotes;
        case Kind::outdatedEngine:
            return SecurityLayer::outdatedEngine;
        case Kind::noLongerUpdated:
            return SecurityLayer::noLongerUpdated;
        case Kind::notNotarized:
        case Kind::signatureBroken:
        case Kind::unsigned_:
        case Kind::developerChanged:
            return SecurityLayer::trust;
    }
    return SecurityLayer::trust;
}

bool SecurityFinding::countsAsSecurityUpdate() const {
    return kind == Kind::securityFix || kind == Kind::criticalUpdate;
}

std::string SecurityFinding::title(std::string_view locale) const {
    const std::string subjectText = subject.value_or("");
    switch (kind) {
        case Kind::securityFix:
            return tr("Security update");
        case Kind::criticalUpdate:
            return tr("Critical update (marked by the developer)");
        case Kind::releaseNotesMentionSecurity:
            return tr("Release notes mention a security fix");
        case Kind::outdatedEngine:
            if (evidence == Source::electron) {
                return tr("Built on Electron ") + subjectText +
                       tr(", which no longer gets security fixes");
            }
            return tr("Its built-in updater (Sparkle ") + subjectText +
                   tr(") has known security flaws");
        case Kind::noLongerUpdated:
            if (lastRelease) {
                return tr("No update since ") + monthAndYear(*lastRelease, locale);
            }
            return tr("Discontinued by its developer");
        case Kind::notNotarized:
            return tr("Not notarised by Apple");
        case Kind::signatureBroken:
            return tr("Signature is broken");
        case Kind::unsigned_:
            return tr("Not signed");
        case Kind::developerChanged:
            if (previous) {
                return tr("New developer: ") + subjectText + tr(" (was ") + *previous + tr(")");
            }
            return tr("New developer: ") + subjectText;
    }
    return {};
}

std::string SecurityFinding::tag() const {
    switch (kind) {
        case Kind::securityFix:
        case Kind::criticalUpdate:
            return tr("Security finding");
        case Kind::releaseNotesMentionSecurity:
            return tr("Security in release notes");
        case Kind::outdatedEngine:
            return evidence == Source::electron ? tr("Outdated Electron") : tr("Outdated Sparkle");
        case Kind::noLongerUpdated:
            return lastRelease ? tr("No recent updates") : tr("Discontinued");
        case Kind::notNotarized:
        case Kind::signatureBroken:
        case Kind::unsigned_:
            return title();
        case Kind::developerChanged:
            return tr("New developer");
    }
    return {};
}

std::optional<std::string> SecurityFinding::detail() const {
    switch (kind) {
        case Kind::securityFix:
        case Kind::criticalUpdate:
            if (fixedIn) {
                return tr("Fixed in ") + *fixedIn;
            }
            return std::nullopt;
        case Kind::releaseNotesMentionSecurity:
            if (quote) {
                return "\u201C" + *quote + "\u201D";
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool SecurityFinding::mayBeFixed(const AvailableUpdate* offered) const {
    return kind == Kind::outdatedEngine && offered != nullptr;
}

bool SecurityFinding::strongestFirst(const SecurityFinding& a, const SecurityFinding& b) {
    if (precedence(a.kind) != precedence(b.kind)) {
        return precedence(a.kind) < precedence(b.kind);
    }
    if (a.evidence != b.evidence) {
        return a.evidence < b.evidence;
    }
    if (a.fixedIn.has_value() != b.fixedIn.has_value()) {
        return a.fixedIn.has_value();
    }
    if (a.fixedIn && *a.fixedIn != *b.fixedIn) {
        switch (AppVersion::compare(*a.fixedIn, *b.fixedIn)) {
            case ComparisonResult::descending:
                return true;
            case ComparisonResult::ascending:
                return false;
            case ComparisonResult::same:
                return *a.fixedIn < *b.fixedIn;
        }
    }
    const auto texts = [](const SecurityFinding& f) {
        return std::make_tuple(f.subject.value_or(""), f.previous.value_or(""),
                               f.quote.value_or(""),
                               f.sourceURL ? f.sourceURL->string() : std::string());
    };
    return texts(a) < texts(b);
}

std::vector<SecurityFinding> SecurityFinding::ordered(std::vector<SecurityFinding> findings) {
    std::stable_sort(findings.begin(), findings.end(), &SecurityFinding::strongestFirst);
    std::vector<SecurityFinding> kept;
    kept.reserve(findings.size());
    for (auto& finding : findings) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            if (k == finding) {
                return true;
            }
            return finding.kind == Kind::securityFix && finding.fixedIn &&
                   k.kind == Kind::securityFix && k.fixedIn &&
                   sameFixVersion(*k.fixedIn, *finding.fixedIn);
        });
        if (!duplicate) {
            kept.push_back(std::move(finding));
        }
    }
    return kept;
}

void to_json(nlohmann::json& j, const SecurityFinding& finding) {
    j = nlohmann::json::object();
    j["kind"] = std::string(rawValue(finding.kind));
    j["evidence"] = std::string(rawValue(finding.evidence));
    json::setOptional(j, "fixedIn", finding.fixedIn);
    if (finding.sourceURL) {
        j["sourceURL"] = finding.sourceURL->string();
    }
    json::setOptional(j, "subject", finding.subject);
    json::setOptional(j, "previous", finding.previous);
    json::setOptional(j, "lastRelease", finding.lastRelease);
    json::setOptional(j, "quote", finding.quote);
}

void from_json(const nlohmann::json& j, SecurityFinding& finding) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The security finding is not an object.");
    }
    const auto kindText = json::required<std::string>(j, "kind");
    const auto kind = securityFindingKindFromRawValue(kindText);
    if (!kind) {
        throw JsonDecodeError("kind", "The security finding's kind is not known.", kindText);
    }
    const auto evidenceText = json::required<std::string>(j, "evidence");
    const auto evidence = evidenceSourceFromRawValue(evidenceText);
    if (!evidence) {
        throw JsonDecodeError("evidence", "The security finding's evidence is not known.",
                              evidenceText);
    }
    SecurityFinding read;
    read.kind = *kind;
    read.evidence = *evidence;
    read.fixedIn = json::optionalStrict<std::string>(j, "fixedIn");
    if (const auto link = json::optionalStrict<std::string>(j, "sourceURL")) {
        const auto url = Url::parse(*link);
        if (!url) {
            throw JsonDecodeError("sourceURL", "The security finding's link is not a URL.");
        }
        // Stored files are outside input: a link that is not https is never kept to be opened.
        read.sourceURL = httpsOnly(url);
    }
    read.subject = json::optionalStrict<std::string>(j, "subject");
    read.previous = json::optionalStrict<std::string>(j, "previous");
    read.lastRelease = json::optionalStrict<Date>(j, "lastRelease");
    read.quote = json::optionalStrict<std::string>(j, "quote");
    finding = std::move(read);
}

}  // namespace quellmark
