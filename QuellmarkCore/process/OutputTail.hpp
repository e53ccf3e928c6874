#pragma once
// Area-private: the newest at most `limit` bytes of one output stream, kept in a ring so a long
// stream costs O(1) per byte and never more than `limit` bytes of memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellmark {

class OutputTail {
  public:
    explicit OutputTail(std::int64_t limit)
        : limit_(limit < 0 ? 0 : static_cast<std::size_t>(limit)) {}

    void append(std::string_view incoming);
    /// The kept bytes, oldest first.
    std::string bytes() const;

  private:
    std::size_t limit_;
    std::string ring_;      // grows to `limit_`, then is overwritten in place
    std::size_t head_ = 0;  // once full: where the oldest byte is (and the next write goes)
};

}  // namespace quellmark
