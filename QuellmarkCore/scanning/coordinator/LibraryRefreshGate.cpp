#include "QuellmarkCore/scanning/coordinator/LibraryRefreshGate.hpp"

#include <utility>

namespace quellmark {

std::optional<LibraryRefreshGate::Token> LibraryRefreshGate::begin() {
    if (running_) {
        queued_ = true;
        return std::nullopt;
    }
    running_ = ++generation_;
    return running_;
}

bool LibraryRefreshGate::isCurrent(Token token) const {
    return running_ == token;
}

bool LibraryRefreshGate::finish(Token token) {
    if (running_ != token) {
        return false;
    }
    running_.reset();
    return std::exchange(queued_, false);
}

void LibraryRefreshGate::reset() {
    ++generation_;
    running_.reset();
    queued_ = false;
}

}  // namespace quellmark
