#include "QuellmarkCore/askpass/AskpassSecret.hpp"

#include "QuellmarkCore/askpass/HomebrewAskpassWire.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quellmark {

std::shared_ptr<AskpassSecret> AskpassSecret::make(Bytes bytes) {
    if (bytes.data() == nullptr || bytes.empty() ||
        bytes.size() > HomebrewAskpassWire::maximumSecretBytes) {
        return nullptr;
    }
    if (std::ranges::find(bytes, std::uint8_t{'\n'}) != bytes.end() ||
        std::ranges::find(bytes, std::uint8_t{0}) != bytes.end()) {
        return nullptr;
    }
    auto* storage = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (storage == nullptr) {
        return nullptr;
    }
    std::memcpy(storage, bytes.data(), bytes.size());
    return std::shared_ptr<AskpassSecret>(new AskpassSecret(storage, bytes.size()));
}

std::shared_ptr<AskpassSecret> AskpassSecret::fromUtf8(std::string_view text) {
    const std::size_t size = std::max<std::size_t>(text.size(), 1);
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    auto secret = make(Bytes(copy, text.size()));
    ::explicit_bzero(copy, size);
    std::free(copy);
    return secret;
}

AskpassSecret::AskpassSecret(std::uint8_t* storage, std::size_t length)
    : storage_(storage), capacity_(length), length_(length) {}

AskpassSecret::~AskpassSecret() {
    forget();
    std::free(storage_);
}

std::size_t AskpassSecret::count() const {
    const std::lock_guard hold(lock_);
    return length_;
}

void AskpassSecret::forget() {
    const std::lock_guard hold(lock_);
    if (storage_ != nullptr && capacity_ > 0) {
        ::explicit_bzero(storage_, capacity_);
    }
    length_ = 0;
}

}  // namespace quellmark
