// What the privileged installer and the application send each other. The first byte picks the
// reader, the rest is its input: 's' a batch of swap entries, 'u' a chunk of store updates, 'r' a
// store reply, 'b' a batch reply, 'l' a root step line. Whatever decodes encodes to text that
// decodes to the same value and encodes to the same text again, so nothing changes on its way
// through root; a batch reply keeps only what its filters allow, and a step line never names a
// work folder outside the work root.

#include "QuellmarkCore/privileged/PrivilegedStoreWire.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"
#include "QuellmarkCore/privileged/RootStep.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <variant>

namespace quellmark::fuzz {
namespace {

template <class Value, class Encode, class Decode>
void checkRoundTrip(const Value& value, Encode encode, Decode decode, std::string_view what) {
    const std::string stored = encode(value);
    const auto again = decode(stored);
    check(again.has_value(), std::string(what) + " does not decode what it encoded");
    check(*again == value, std::string(what) + " decodes what it encoded as another value");
    check(encode(*again) == stored, std::string(what) + " encodes differently the second time");
}

void swapBatch(std::string_view input) {
    const auto entries = privileged_batch::decode(input);
    if (!entries) {
        return;
    }
    for (const auto& entry : *entries) {
        if (!entry.isWellFormed()) {
            continue;
        }
        // What root turns into a script block never leaves its folders.
        if (const auto* swap = std::get_if<PrivilegedSwapWire::Swap>(&entry.request)) {
            check(PrivilegedSwapWire::isSafeAbsolutePath(swap->archivePath) &&
                      PrivilegedSwapWire::isSafeAbsolutePath(swap->destinationPath) &&
                      PrivilegedSwapWire::isSafeRelativePath(swap->payloadRelativePath),
                  "a well-formed swap holds an unsafe path");
        } else {
            const auto& package = std::get<PrivilegedSwapWire::Package>(entry.request);
            check(PrivilegedSwapWire::isSafeAbsolutePath(package.packagePath),
                  "a well-formed package holds an unsafe path");
        }
    }
    checkRoundTrip(*entries, privileged_batch::encode, privileged_batch::decode, "a swap batch");
}

void storeBatch(std::string_view input) {
    const auto updates = privileged_store_batch::decode(input);
    if (!updates) {
        return;
    }
    for (const auto& update : *updates) {
        if (update.isWellFormed()) {
            check(update.storeID >= PrivilegedStoreWire::storeIDLowest &&
                      update.storeID <= PrivilegedStoreWire::storeIDHighest,
                  "a well-formed store update has a store id out of range");
        }
    }
    checkRoundTrip(*updates, privileged_store_batch::encode, privileged_store_batch::decode,
                   "a store batch");
}

void storeReply(std::string_view input) {
    const auto reply = PrivilegedStoreWire::Reply::decode(input);
    if (!reply) {
        return;
    }
    for (const auto& [bundleID, raw] : reply->outcomes) {
        check(PrivilegedStoreWire::token(raw).has_value(), "a store reply kept an unknown token");
    }
    for (const auto& [bundleID, diagnostic] : reply->diagnostics) {
        check(reply->outcomes.contains(bundleID), "a store reply kept a diagnostic of no outcome");
    }
    checkRoundTrip(
        *reply, [](const PrivilegedStoreWire::Reply& r) { return r.encode(); },
        PrivilegedStoreWire::Reply::decode, "a store reply");
}

// The longest limit a cut-short step may report.
constexpr std::int64_t kADay = 86'400;

bool outcomeIs(const PrivilegedSwap::Outcomes& outcomes, const std::string& bundleID, bool value) {
    const auto found = outcomes.find(bundleID);
    return found != outcomes.end() && found->second == value;
}

void batchReply(std::string_view input) {
    const auto reply = PrivilegedSwap::BatchReply::decode(input);
    if (!reply) {
        return;
    }
    check(!reply->route && !reply->silence, "a batch reply took a route or silence off the wire");
    for (const auto& [bundleID, text] : reply->diagnostics) {
        check(outcomeIs(reply->outcomes, bundleID, false) && PrivilegedSwap::isSafeDiagnostic(text),
              "a batch reply kept a diagnostic its filter refuses");
    }
    for (const auto& [bundleID, text] : reply->notes) {
        check(outcomeIs(reply->outcomes, bundleID, true) &&
                  PrivilegedSwap::swapNotes().contains(text),
              "a batch reply kept a note its filter refuses");
    }
    for (const auto& [bundleID, seconds] : reply->cutShort) {
        check(outcomeIs(reply->outcomes, bundleID, false) && seconds >= 1 && seconds <= kADay,
              "a batch reply kept a cut-short limit its filter refuses");
    }
    checkRoundTrip(
        *reply, [](const PrivilegedSwap::BatchReply& r) { return r.encode(); },
        PrivilegedSwap::BatchReply::decode, "a batch reply");
}

std::string printed(const RootStepLine& line) {
    return std::string(RootStepLine::token) + " " + line.bundleID + " " + line.step + " " +
           line.workName;
}

void stepLine(std::string_view input) {
    const auto line = RootStepLine::parse(input);
    if (!line) {
        return;
    }
    check(!line->bundleID.empty() && !line->step.empty() && !line->workName.empty(),
          "a step line parsed with an empty field");
    check(line->step.find(' ') == std::string::npos &&
              line->workName.find(' ') == std::string::npos,
          "a step line parsed a step or work name with a space");
    check(line->workName.find('/') == std::string::npos && line->workName != "." &&
              line->workName != "..",
          "a step line names a work folder outside the work root");
    check(printed(*line) == input, "a step line does not print as it was read");
    check(RootStepLine::parse(printed(*line)) == line, "a printed step line reads differently");
}

}  // namespace

QUELLMARK_FUZZ_TARGET(privileged_wire) {
    if (data.empty()) {
        return;
    }
    withinLinearTime(data.size(), [&] {
        const std::string_view input = text(data).substr(1);
        switch (data[0]) {
            case 's': swapBatch(input); break;
            case 'u': storeBatch(input); break;
            case 'r': storeReply(input); break;
            case 'b': batchReply(input); break;
            case 'l': stepLine(input); break;
            default: break;
        }
    });
}

}  // namespace quellmark::fuzz
