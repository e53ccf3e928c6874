// The preferences file ("preferences.json"): a record the store reads encodes to text that reads
// back as the same record and encodes to the same text again (so a launch never reads settings
// other than those the last one wrote), the file reader agrees with the record's own decoding,
// and a file it cannot read is never written over by a change.

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace quellmark::fuzz {
namespace {

std::optional<UpdatePreferences> decodedPreferences(std::string_view bytes) {
    const auto document = json::parse(bytes);
    if (!document) {
        return std::nullopt;
    }
    try {
        return document->get<UpdatePreferences>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

QUELLMARK_FUZZ_TARGET(preferences) {
    withinLinearTime(data.size(), [&] {
        const auto first = decodedPreferences(text(data));

        // The store reads the file as the record decodes the text.
        const auto folder = freshFolder("preferences");
        const auto file = folder / UpdatePreferences::fileName;
        writeScratch(std::string("preferences/") + UpdatePreferences::fileName, data);
        const auto read = UpdatePreferences::loadIfReadable(file);
        check(read.has_value() == first.has_value(),
              "the file reader and the record's decoding disagree on what is readable");
        if (!first) {
            bool refused = false;
            try {
                UpdatePreferences::update(file, [](UpdatePreferences& p) { p.keepDownloads = true; });
            } catch (const std::exception&) {
                refused = true;
            }
            check(refused, "a change to an unreadable file was reported as made");
            check(fileBytes(file) == text(data), "a change wrote over an unreadable file");
            return;
        }
        check(*read == *first, "the file reader gives another record than the decoding");

        const std::string stored = nlohmann::json(*first).dump();
        const auto second = decodedPreferences(stored);
        check(second.has_value(), "stored preferences do not read back");
        check(*second == *first, "stored preferences read back as another record");
        check(nlohmann::json(*second).dump() == stored, "stored preferences encode differently");
    });
}

}  // namespace quellmark::fuzz
