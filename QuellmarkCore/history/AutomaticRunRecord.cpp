#include "QuellmarkCore/history/AutomaticRunRecord.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"

namespace quellmark {

namespace {

using Refusal = UnattendedRunPolicy::Refusal;

std::string_view refusalText(Refusal::Kind kind) {
    switch (kind) {
        case Refusal::Kind::battery:
            return "battery";
        case Refusal::Kind::quietHours:
            return "quietHours";
        case Refusal::Kind::lowPowerMode:
            return "lowPowerMode";
        case Refusal::Kind::constrainedNetwork:
            return "constrainedNetwork";
    }
    return "quietHours";
}

std::int64_t countOrZero(const json::Json& object, std::string_view key) {
    return json::optionalStrict<std::int64_t>(object, key).value_or(0);
}

// Files of this size are a few dozen bytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024;

}  // namespace

std::optional<AutomaticRunRecord::Outcome> AutomaticRunRecord::outcomeBeforeRun(
    bool autoInstall, bool scanAnsweredNothing, bool hasWork, bool heldAfterFailure,
    std::int64_t leftForYou, std::int64_t waitingOut, const std::optional<Refusal>& refusal) {
    if (!autoInstall) {
        return std::nullopt;
    }
    if (hasWork) {
        if (refusal) {
            return Outcome{*refusal};
        }
        return std::nullopt;
    }
    if (scanAnsweredNothing || heldAfterFailure) {
        return std::nullopt;
    }
    if (leftForYou > 0 || waitingOut > 0) {
        UnattendedRunTally tally;
        tally.waiting = leftForYou;
        tally.waitingOut = waitingOut;
        return Outcome{tally};
    }
    return Outcome{NothingDue{}};
}

std::string AutomaticRunRecord::encoded() const {
    json::Json object = json::Json::object();
    object["at"] = json::encodeReferenceDate(at);
    std::visit(Overloaded{
                   [&](const UnattendedRunTally& tally) {
                       object["outcome"] = "ran";
                       object["installed"] = tally.installed;
                       object["waiting"] = tally.waiting;
                       object["skipped"] = tally.skipped;
                       object["failed"] = tally.failed;
                       object["installsWhenQuit"] = tally.installsWhenQuit;
                       object["waitingOut"] = tally.waitingOut;
                   },
                   [&](const Refusal& refusal) {
                       object["outcome"] = "refused";
                       object["refusal"] = std::string(refusalText(refusal.kind));
                       if (refusal.kind == Refusal::Kind::battery) {
                           object["batteryPercent"] = refusal.percent;
                       }
                   },
                   [&](const NothingDue&) { object["outcome"] = "nothingDue"; },
               },
               outcome);
    return json::dump(object);
}

AutomaticRunRecord AutomaticRunRecord::decoded(std::string_view text) {
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) {
        throw JsonDecodeError({}, "The automatic run record is not a JSON object.");
    }
    const json::Json& object = *parsed;
    AutomaticRunRecord record;
    const auto atValue = json::required<json::Json>(object, "at");
    const auto at = json::decodeReferenceDate(atValue);
    if (!at) {
        throw JsonDecodeError("at", "The value \"at\" has the wrong type.");
    }
    record.at = *at;
    const auto outcome = json::required<std::string>(object, "outcome");
    if (outcome == "nothingDue") {
        record.outcome = NothingDue{};
    } else if (outcome == "ran") {
        UnattendedRunTally tally;
        tally.installed = countOrZero(object, "installed");
        tally.waiting = countOrZero(object, "waiting");
        tally.skipped = countOrZero(object, "skipped");
        tally.failed = countOrZero(object, "failed");
        tally.installsWhenQuit = countOrZero(object, "installsWhenQuit");
        tally.waitingOut = countOrZero(object, "waitingOut");
        record.outcome = tally;
    } else if (outcome == "refused") {
        const auto refusal = json::required<std::string>(object, "refusal");
        if (refusal == "quietHours") {
            record.outcome = Refusal::quietHours();
        } else if (refusal == "lowPowerMode") {
            record.outcome = Refusal::lowPowerMode();
        } else if (refusal == "constrainedNetwork") {
            record.outcome = Refusal::constrainedNetwork();
        } else if (refusal == "battery") {
            record.outcome =
                Refusal::battery(json::required<std::int64_t>(object, "batteryPercent"));
        } else {
            throw JsonDecodeError("refusal", "unknown refusal " + refusal);
        }
    } else {
        throw JsonDecodeError("outcome", "unknown outcome " + outcome);
    }
    return record;
}

std::optional<AutomaticRunRecord> AutomaticRunStore::load() const {
    std::string text;
    try {
        text = readFile(file, kMaxRecordBytes);
    } catch (const FileError& error) {
        if (error.kind() != FileErrorKind::notFound) {
            Log::engine().error("the last automatic run could not be read from {}: {}",
                                file.string(), error.what());
        }
        return std::nullopt;
    }
    try {
        return AutomaticRunRecord::decoded(text);
    } catch (const JsonDecodeError& error) {
        Log::engine().error(
            "the last automatic run in {} could not be decoded ({}); it is set "
            "aside",
            file.string(), error.what());
        try {
            moveAside(file);
        } catch (const FileError& moveError) {
            Log::engine().error("{} could not be set aside: {}", file.string(), moveError.what());
        }
        return std::nullopt;
    }
}

void AutomaticRunStore::save(const AutomaticRunRecord& record) const {
    // A record that exists but cannot be read is left for a later read, never written over.
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) {
        (void)readFile(file, kMaxRecordBytes);
    }
    writeFileAtomically(file, record.encoded());
}

std::string AutomaticRunStatus::when(Date date, Date now, const Calendar& calendar,
                                     std::string_view locale) {
    const std::string time = calendar.format(date, "jmm", locale);
    if (calendar.isSameDay(date, now)) {
        return tr("today ") + time;
    }
    if (const auto dayBefore = calendar.addingDays(now, -1);
        dayBefore && calendar.isSameDay(date, *dayBefore)) {
        return tr("yesterday ") + time;
    }
    return calendar.format(date, "dMMMjmm", locale);
}

std::string AutomaticRunStatus::line(const std::optional<AutomaticRunRecord>& record, Date now,
                                     const Calendar& calendar, std::string_view locale) {
    if (!record) {
        return tr("Last automatic run: none yet");
    }
    const std::string lead = tr("Last automatic run: ") + when(record->at, now, calendar, locale);
    const std::string nothing = lead + tr(", nothing to update");
    return std::visit(Overloaded{
                          [&](const UnattendedRunTally& tally) {
                              if (tally.isEmpty()) {
                                  return nothing;
                              }
                              std::string text = lead;
                              for (const auto& part : tally.summaryParts()) {
                                  text += ", " + part;
                              }
                              return text;
                          },
                          [&](const Refusal& refusal) {
                              switch (refusal.kind) {
                                  case Refusal::Kind::battery:
                                      return lead + tr(", skipped on battery at ") +
                                             std::to_string(refusal.percent) + "%";
                                  case Refusal::Kind::quietHours:
                                      return lead + tr(", skipped during quiet hours");
                                  case Refusal::Kind::lowPowerMode:
                                      return lead + tr(", skipped in Low Power Mode");
                                  case Refusal::Kind::constrainedNetwork:
                                      return lead + tr(", skipped on a limited connection");
                              }
                              return lead;
                          },
                          [&](const AutomaticRunRecord::NothingDue&) { return nothing; },
                      },
                      record->outcome);
}

}  // namespace quellmark
