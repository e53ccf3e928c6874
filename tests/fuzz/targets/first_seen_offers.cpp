// The first-seen offers file ("first-seen-offers.json"). A record that reads saves to a file that
// reads as the same record (a launch never dates an offer other than the last one did); a file
// that cannot be read is never written over: it is kept beside, byte for byte, and the record
// starts unseeded.

#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <fstream>
#include <iterator>

namespace quellmark::fuzz {
namespace {

std::string offersFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

QUELLMARK_FUZZ_TARGET(first_seen_offers) {
    withinLinearTime(data.size(), [&] {
        const auto folder = freshFolder("first_seen_offers");
        const FirstSeenOffersStore store{
            writeScratch(std::string("first_seen_offers/") + FirstSeenOffersStore::fileName, data)};
        const auto record = store.load();
        std::vector<std::filesystem::path> beside;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path() != store.stateFile) {
                beside.push_back(entry.path());
            }
        }
        if (!std::filesystem::exists(store.stateFile)) {
            check(record == FirstSeenOffers::unseeded(), "an unreadable file gave a record");
            check(beside.size() == 1 && offersFileBytes(beside.front()) == text(data),
                  "an unreadable file was not kept beside byte for byte");
            return;
        }
        check(beside.empty(), "a readable file was moved aside");
        check(offersFileBytes(store.stateFile) == text(data), "reading changed the file");
        store.save(record);
        check(store.load() == record, "a saved record reads as another");
    });
}

}  // namespace quellmark::fuzz
