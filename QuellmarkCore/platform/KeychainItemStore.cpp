#include "QuellmarkCore/platform/KeychainItemStore.hpp"

#include "QuellmarkCore/support/Log.hpp"

#include <fmt/core.h>

namespace quellmark {

KeychainItemStore::KeychainItemStore(std::string service, std::string account,
                                     std::shared_ptr<SecretStore> store)
    : service_(std::move(service)), account_(std::move(account)), store_(std::move(store)) {}

std::optional<std::vector<std::uint8_t>> KeychainItemStore::load() {
    std::lock_guard lock(mutex_);
    if (cached_)
        return *cached_;
    auto lookup = store_->copyMatching(service_, account_);
    std::optional<std::vector<std::uint8_t>> result;
    if (lookup.status == secretStatus::success) {
        result = std::move(lookup.data);
    } else if (lookup.status != secretStatus::itemNotFound) {
        // Any refusal reads as "no item" (and is remembered as such until the next save).
        Log::security().notice("keychain item of {} could not be read (status {})", service_,
                               lookup.status);
    }
    cached_ = result;
    return result;
}

void KeychainItemStore::save(const std::optional<std::vector<std::uint8_t>>& data) {
    std::lock_guard lock(mutex_);
    cached_.reset();
    if (data) {
        SecretStatus status = store_->update(service_, account_, *data);
        if (status == secretStatus::itemNotFound)
            status = store_->add(service_, account_, *data);
        if (status != secretStatus::success)
            fail(status);
    } else {
        const SecretStatus status = store_->remove(service_, account_);
        if (status != secretStatus::success && status != secretStatus::itemNotFound)
            fail(status);
    }
    cached_ = data;
}

void KeychainItemStore::fail(SecretStatus status) {
    auto message = store_->errorMessage(status);
    throw KeychainError(status, message ? *message : fmt::format("Keychain error {}", status));
}

}  // namespace quellmark
