#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"

#include "QuellmarkCore/engine/AppleSiliconFloor.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

bool isBelow(std::string_view version, std::string_view than) {
    return AppVersion::compare(version, than) == ComparisonResult::ascending;
}

}  // namespace

AppleSiliconFloors::AppleSiliconFloors(std::optional<std::filesystem::path> stateFile)
    : floors_(
          std::move(stateFile), kMaxFileBytes, "apple-silicon floors",
          [](const json::Json& document, Floors& floors) {
              for (auto& [bundleID, version] : json::lenientMap<std::string>(document)) {
                  floors.emplace(bundleID, std::move(version));
              }
          },
          [](const Floors& floors) {
              json::Json document = json::Json::object();
              for (const auto& [bundleID, version] : floors) {
                  document[bundleID] = version;
              }
              return document;
          }) {}

std::optional<std::string> AppleSiliconFloors::floor(std::string_view bundleID) {
    std::lock_guard lock(mutex_);
    auto& floors = floors_.value();
    if (auto found = floors.find(bundleID); found != floors.end()) {
        return found->second;
    }
    return std::nullopt;
}

void AppleSiliconFloors::note(const std::vector<std::string>& declared,
                              const std::optional<std::string>& runsOnIntel,
                              std::string_view bundleID) {
    std::lock_guard lock(mutex_);
    auto& floors = floors_.value();
    std::optional<std::string> current;
    auto found = floors.find(bundleID);
    if (found != floors.end()) {
        current = found->second;
    }
    auto next = floorAfter(current, declared, runsOnIntel);
    if (next == current) {
        return;
    }
    if (next) {
        floors.insert_or_assign(std::string(bundleID), *next);
    } else {
        floors.erase(found);
    }
    floors_.write();
}

std::optional<std::string> AppleSiliconFloors::floorAfter(
    const std::optional<std::string>& current, const std::vector<std::string>& declared,
    const std::optional<std::string>& runsOnIntel) {
    std::optional<std::string> floor = current;
    // A version at or above the floor runs on Intel: the floor was wrong.
    if (floor && runsOnIntel && AppVersion::isComparable(*runsOnIntel) &&
        !isBelow(*runsOnIntel, *floor)) {
        floor.reset();
    }
    for (const auto& version : declared) {
        if (AppVersion::isComparable(version) && (!floor || isBelow(version, *floor))) {
            floor = version;
        }
    }
    return floor;
}

bool AppleSiliconFloors::holds(std::string_view version, const std::optional<Url>& download,
                               const std::optional<std::string>& floor) {
    return apple_silicon_floor::holds(version, download, floor);
}

}  // namespace quellmark
