// The update history file ("history.json"), which the person's own files and older versions may
// have left in any state. Every record read encodes to an element that decodes as the same record.
// An append keeps every element it found (trimming only past the limits), adds the new record,
// and never writes over a file it cannot read: that file stays beside, byte for byte.

#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace quellmark::fuzz {
namespace {

namespace fs = std::filesystem;

std::string historyFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HistoryRecord appendedHistoryRecord() {
    return HistoryRecord({.bundleID = "com.example.fuzzed",
                          .appName = "Fuzzed",
                          .fromVersion = "1.0",
                          .toVersion = "2.0",
                          .date = dates::fromSecondsSinceReferenceDate(800'000'000),
                          .outcome = HistoryRecord::Outcome::installed(),
                          .channel = UpdateChannel::sparkle,
                          .verified = true});
}

}  // namespace

QUELLMARK_FUZZ_TARGET(update_history) {
    withinLinearTime(data.size(), [&] {
        const auto folder = freshFolder("update_history");
        const auto file = writeScratch(
            std::string("update_history/") + std::string(UpdateHistory::fileName), data);
        UpdateHistory history(file);
        const auto before = history.records();
        for (const auto& record : before) {
            check(HistoryRecord::decode(record.encode()) == record,
                  "a history record encodes to an element that decodes as another");
        }

        const auto document = json::parse(text(data));
        const bool readable = document && document->is_array();
        const std::size_t elements = readable ? document->size() : 0;

        const auto record = appendedHistoryRecord();
        // As the file keeps it (a record read back names its channel as written).
        const auto appended = HistoryRecord::decode(record.encode());
        try {
            history.appendOrThrow(record);
        } catch (const std::exception& error) {
            fail(std::string("appending to the history threw: ") + error.what());
        }
        const auto after = history.records();
        const auto written = json::parse(historyFileBytes(file));
        check(written && written->is_array(), "an append wrote no list");
        // Below the limits nothing is trimmed.
        if (elements < UpdateHistory::limit) {
            check(std::find(after.begin(), after.end(), appended) != after.end(),
                  "the appended record is not in the history");
            check(after.size() == before.size() + 1, "an append lost or gained records");
            check(written->size() == elements + 1, "an append did not keep every element it found");
        }

        std::size_t beside = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path() != file) {
                ++beside;
                check(historyFileBytes(entry.path()) == text(data),
                      "an unreadable history was not kept byte for byte");
            }
        }
        check(beside == (readable ? 0U : 1U), readable ? "a readable history was moved aside"
                                                       : "an unreadable history was not kept");
    });
}

}  // namespace quellmark::fuzz
