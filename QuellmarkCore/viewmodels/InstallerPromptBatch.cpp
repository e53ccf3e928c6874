#include "QuellmarkCore/viewmodels/InstallerPromptBatch.hpp"

#include <algorithm>
#include <set>

namespace quellmark {

namespace {

const std::string& directID(const AvailableUpdate& update) { return update.app.id; }
const std::string& rowID(const InstallerPromptBatch::HomebrewRow& row) {
    return row.update.app.id;
}

/// Joins `pressed` to `lane`: an entry with the same id is replaced where it stands, the others
/// are appended in press order.
template <class T, class Id>
void join(std::vector<T>& lane, const std::vector<T>& pressed, Id id) {
    for (const auto& entry : pressed) {
        const auto same = std::find_if(lane.begin(), lane.end(),
                                       [&](const T& held) { return id(held) == id(entry); });
        if (same != lane.end()) {
            *same = entry;
        } else {
            lane.push_back(entry);
        }
    }
}

template <class T, class Id>
void leave(std::vector<T>& lane, const std::set<std::string>& ids, Id id) {
    std::erase_if(lane, [&](const T& held) { return ids.contains(id(held)); });
}

template <class T, class Id>
std::set<std::string> idsOf(const std::vector<T>& entries, Id id) {
    std::set<std::string> ids;
    for (const auto& entry : entries) {
        ids.insert(id(entry));
    }
    return ids;
}

}  // namespace

InstallerPromptBatch::Lanes InstallerPromptBatch::pressing(Lanes current,
                                                           const std::vector<AvailableUpdate>& direct,
                                                           const std::vector<HomebrewRow>& homebrew,
                                                           const std::vector<std::string>& store,
                                                           bool waits) {
    // Pressed through another lane: it no longer waits in this one.
    auto throughOthers = idsOf(homebrew, rowID);
    auto directOrStore = idsOf(direct, directID);
    throughOthers.insert(store.begin(), store.end());
    directOrStore.insert(store.begin(), store.end());
    if (current.direct) {
        leave(*current.direct, throughOthers, directID);
    }
    leave(current.homebrew, directOrStore, rowID);

    if (waits) {
        if (!direct.empty()) {
            if (!current.direct) {
                current.direct.emplace();
            }
            join(*current.direct, direct, directID);
        }
        join(current.homebrew, homebrew, rowID);
    } else {
        if (current.direct) {
            leave(*current.direct, idsOf(direct, directID), directID);
        }
        leave(current.homebrew, idsOf(homebrew, rowID), rowID);
    }
    return current;
}

}  // namespace quellmark
