#include "QuellmarkCore/platform/MachineFacts.hpp"

#include <mutex>

namespace quellmark {
namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const MachineFacts>& overrideFacts() {
    static std::shared_ptr<const MachineFacts> facts;
    return facts;
}

}  // namespace

std::shared_ptr<const MachineFacts> MachineFacts::current() {
    {
        std::lock_guard lock(overrideMutex());
        if (overrideFacts()) {
            return overrideFacts();
        }
    }
    // The host does not change while the process runs: read it once.
    static const std::shared_ptr<const MachineFacts> host = hostMachineFacts();
    return host;
}

void MachineFacts::setCurrentForTesting(std::shared_ptr<const MachineFacts> facts) {
    std::lock_guard lock(overrideMutex());
    overrideFacts() = std::move(facts);
}

std::optional<OperatingSystemVersion> parseOperatingSystemVersion(const std::string& text) {
    int parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        if (count == 3 || i >= text.size() || text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            if (value > 1'000'000) {
                return std::nullopt;
            }
            ++i;
        }
        parts[count++] = static_cast<int>(value);
        if (i == text.size()) {
            break;
        }
        if (text[i] != '.') {
            return std::nullopt;
        }
        ++i;
    }
    return OperatingSystemVersion{parts[0], parts[1], parts[2]};
}

}  // namespace quellmark
