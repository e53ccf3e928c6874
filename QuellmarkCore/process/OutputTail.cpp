#include "QuellmarkCore/process/OutputTail.hpp"

namespace quellmark {

void OutputTail::append(std::string_view incoming) {
    if (limit_ == 0 || incoming.empty()) {
        return;
    }
    if (incoming.size() >= limit_) {
        ring_.assign(incoming.substr(incoming.size() - limit_));
        head_ = 0;
        return;
    }
    if (ring_.size() < limit_) {
        const std::size_t room = limit_ - ring_.size();
        const std::size_t take = incoming.size() < room ? incoming.size() : room;
        ring_.append(incoming.substr(0, take));
        incoming.remove_prefix(take);
    }
    // Full: overwrite the oldest bytes, wrapping round.
    while (!incoming.empty()) {
        const std::size_t run = std::min(incoming.size(), limit_ - head_);
        ring_.replace(head_, run, incoming.substr(0, run));
        head_ = (head_ + run) % limit_;
        incoming.remove_prefix(run);
    }
}

std::string OutputTail::bytes() const {
    if (head_ == 0) {
        return ring_;
    }
    std::string ordered = ring_.substr(head_);
    ordered.append(ring_, 0, head_);
    return ordered;
}

}  // namespace quellmark
