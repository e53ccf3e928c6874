#pragma once
// Values worked out from runs of bytes, remembered by the SHA-256 of those bytes so that the same
// content is decoded once however often it is met (every scan meets each bundle's signature and
// receipt again). The key is the content itself, so a file that changed is never answered from
// an old entry. At its limit the memo is emptied whole rather than evicting single entries.
//
// Thread contract: any thread. The lock guards only the map: the digest is taken before it and
// the value worked out after releasing it, so two threads may work out one value at once (the
// later store wins).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

namespace quellmark {

using ContentDigest = std::array<std::uint8_t, 32>;

/// SHA-256 over the parts, each preceded by its length so that no two splits of the same bytes
/// share a digest; nullopt in the unlikely case that the library cannot give one.
std::optional<ContentDigest> contentDigest(
    std::initializer_list<std::span<const std::uint8_t>> parts);

template <class Value>
class ContentMemo {
  public:
    using Parts = std::initializer_list<std::span<const std::uint8_t>>;

    explicit ContentMemo(std::size_t limit) : limit_(limit) {}

    /// The value remembered for these bytes, else `compute()`, remembered (not remembered when
    /// no digest can be taken).
    template <class Compute>
    Value value(Parts parts, Compute&& compute) {
        const auto key = contentDigest(parts);
        if (!key) {
            return compute();
        }
        {
            std::lock_guard guard(lock_);
            if (const auto it = known_.find(*key); it != known_.end()) {
                return it->second;
            }
        }
        Value fresh = compute();
        std::lock_guard guard(lock_);
        if (known_.size() >= limit_) {
            known_.clear();
        }
        known_.insert_or_assign(*key, fresh);
        return fresh;
    }

    std::size_t count() const {
        std::lock_guard guard(lock_);
        return known_.size();
    }

  private:
    struct Hash {
        std::size_t operator()(const ContentDigest& digest) const noexcept {
            std::size_t value = 0;
            std::memcpy(&value, digest.data(), sizeof value);
            return value;
        }
    };

    mutable std::mutex lock_;
    std::unordered_map<ContentDigest, Value, Hash> known_;
    std::size_t limit_;
};

}  // namespace quellmark
