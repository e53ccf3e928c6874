#pragma once
// A password on its way between the person and sudo: one allocation of exactly its bytes, never
// copied into a string by this type, read only inside `withBytes` under the lock, and wiped
// (explicit_bzero) by `forget` and before its memory goes back.
//
// Thread contract: shared between threads by shared_ptr; `count`, `withBytes` and `forget` take
// the lock, so a `forget` waits for a `withBytes` under way. The function given to `withBytes`
// must not call back into the same secret.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace quellmark {

class AskpassSecret {
  public:
    using Bytes = std::span<const std::uint8_t>;

    /// A secret of 1 to 1024 bytes holding no line feed and no NUL; nothing otherwise.
    static std::shared_ptr<AskpassSecret> make(Bytes bytes);
    /// The same from a text's UTF-8 bytes; the temporary copy made on the way is wiped.
    static std::shared_ptr<AskpassSecret> fromUtf8(std::string_view text);

    ~AskpassSecret();
    AskpassSecret(const AskpassSecret&) = delete;
    AskpassSecret& operator=(const AskpassSecret&) = delete;

    /// The bytes held; 0 once forgotten.
    std::size_t count() const;
    /// Runs `use` over the bytes held (empty once forgotten) under the lock; what it throws
    /// passes through after the lock is released.
    template <class Use>
    decltype(auto) withBytes(Use&& use) const {
        const std::lock_guard hold(lock_);
        return std::forward<Use>(use)(Bytes(storage_, length_));
    }
    /// Wipes the bytes; the secret stays usable with count 0.
    void forget();

  private:
    AskpassSecret(std::uint8_t* storage, std::size_t length);

    mutable std::mutex lock_;
    std::uint8_t* storage_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
};

}  // namespace quellmark
