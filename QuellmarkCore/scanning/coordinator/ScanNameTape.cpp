#include "QuellmarkCore/scanning/coordinator/ScanNameTape.hpp"

#include <algorithm>
#include <limits>

namespace quellmark {

std::vector<ScanNameTape::Slot> ScanNameTape::schedule(std::span<const Arrival> arrivals,
                                                       Pace pace) {
    std::vector<Slot> slots;
    double next = -std::numeric_limits<double>::infinity();
    for (std::size_t index = 0; index < arrivals.size(); ++index) {
        const Arrival& arrival = arrivals[index];
        const double at = std::max(next, arrival.at);
        if (at - arrival.at > pace.maxLag) {
            continue;
        }
        slots.push_back(Slot{static_cast<std::int64_t>(index), arrival.name, at});
        next = at + pace.interval;
    }
    return slots;
}

std::vector<ScanNameTape::Slot> ScanNameTape::shown(std::span<const Slot> slots, double now,
                                                    std::int64_t limit) {
    if (limit < 1) {
        return {};
    }
    // Slot times rise, so the due slots are a prefix.
    const auto due =
        std::find_if(slots.begin(), slots.end(), [&](const Slot& slot) { return slot.at > now; });
    const auto count = static_cast<std::int64_t>(due - slots.begin());
    return {due - std::min(count, limit), due};
}

std::optional<ScanNameTape::Slot> ScanNameTape::current(std::span<const Slot> slots, double now) {
    std::optional<Slot> last;
    for (const Slot& slot : slots) {
        if (slot.at > now) {
            break;
        }
        last = slot;
    }
    return last;
}

ScanNameTape::Line ScanNameTape::line(std::span<const Arrival> arrivals, double now,
                                      bool reduceMotion) {
    if (!reduceMotion) {
        const auto slots = schedule(arrivals, lively);
        return Passing{shown(slots, now, static_cast<std::int64_t>(kept))};
    }
    const auto slots = schedule(arrivals, calm);
    const auto slot = current(slots, now);
    return Still{slot ? std::optional<std::string>(slot->name) : std::nullopt};
}

}  // namespace quellmark
