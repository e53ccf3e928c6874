#pragma once
// Private to the appcast source: the per-item tests its release choice and its history share.

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::sparkle_items {

/// The one architecture under which an item can say that it needs Apple silicon.
inline constexpr std::string_view kIntel = "x86_64";
/// The one operating-system value an enclosure may name.
inline constexpr std::string_view kMacOS = "macos";

inline bool isNewer(std::string_view a, std::string_view than) {
    return AppVersion::compare(a, than) == ComparisonResult::descending;
}
inline bool isOlder(std::string_view a, std::string_view than) {
    return AppVersion::compare(a, than) == ComparisonResult::ascending;
}

/// Exactly one of the Apple-silicon words, case included.
inline bool isAppleSiliconWord(std::string_view word) {
    const auto words = download_architecture::appleSiliconTokens();
    return std::find(words.begin(), words.end(), word) != words.end();
}

inline bool namesAppleSilicon(const std::optional<std::vector<std::string>>& requirements) {
    return requirements &&
           std::any_of(requirements->begin(), requirements->end(),
                       [](const std::string& word) { return isAppleSiliconWord(word); });
}

inline bool isForMacOS(const AppcastEnclosure& enclosure) {
    return !enclosure.operatingSystem || *enclosure.operatingSystem == kMacOS;
}

/// The download's file name says it is built for the other processor family.
inline bool fileIsForOtherFamily(const AppcastEnclosure& enclosure, std::string_view architecture) {
    return enclosure.downloadURL &&
           download_architecture::label(enclosure.downloadURL->lastPathComponent(), architecture) ==
               DownloadArchitecture::other;
}

/// For macOS, for this architecture or none, and on an Intel Mac not named for Apple silicon.
inline bool isUsable(const AppcastEnclosure& enclosure, std::string_view architecture) {
    if (!isForMacOS(enclosure)) {
        return false;
    }
    if (enclosure.architecture && *enclosure.architecture != architecture) {
        return false;
    }
    return architecture != kIntel || !fileIsForOtherFamily(enclosure, kIntel);
}

inline bool hasUsableEnclosure(const AppcastItem& item, std::string_view architecture) {
    return std::any_of(item.enclosures.begin(), item.enclosures.end(),
                       [&](const AppcastEnclosure& e) { return isUsable(e, architecture); });
}

/// Neither a maximum macOS the running one is past, nor a minimum it has not reached.
inline bool fitsMaximum(const AppcastItem& item, std::string_view os) {
    return !item.maxSystemVersion || !isNewer(os, *item.maxSystemVersion);
}
inline bool fitsMinimum(const AppcastItem& item, std::string_view os) {
    return !item.minSystemVersion || !isOlder(os, *item.minSystemVersion);
}

/// The first item of the list with the newest build; nullptr for an empty list.
template <class Items>
const AppcastItem* best(const Items& items) {
    const AppcastItem* chosen = nullptr;
    for (const AppcastItem* item : items) {
        if (!chosen || isNewer(item->version, chosen->version)) {
            chosen = item;
        }
    }
    return chosen;
}

}  // namespace quellmark::sparkle_items
