#include "tests/support/InMemorySecretStore.hpp"

namespace quellmark::testing {

std::optional<SecretStatus> InMemorySecretStore::refusal(Operation operation) {
    ++calls_[operation];
    auto found = refusals_.find(operation);
    if (found == refusals_.end())
        return std::nullopt;
    return found->second;
}

SecretStore::Lookup InMemorySecretStore::copyMatching(std::string_view service,
                                                      std::string_view account) {
    std::lock_guard lock(mutex_);
    if (auto status = refusal(Operation::copyMatching))
        return {*status, {}};
    auto found = items_.find(Key(service, account));
    if (found == items_.end())
        return {secretStatus::itemNotFound, {}};
    return {secretStatus::success, found->second};
}

SecretStatus InMemorySecretStore::update(std::string_view service, std::string_view account,
                                         const std::vector<std::uint8_t>& data) {
    std::lock_guard lock(mutex_);
    if (auto status = refusal(Operation::update))
        return *status;
    auto found = items_.find(Key(service, account));
    if (found == items_.end())
        return secretStatus::itemNotFound;
    found->second = data;
    return secretStatus::success;
}

SecretStatus InMemorySecretStore::add(std::string_view service, std::string_view account,
                                      const std::vector<std::uint8_t>& data) {
    std::lock_guard lock(mutex_);
    if (auto status = refusal(Operation::add))
        return *status;
    items_[Key(service, account)] = data;
    return secretStatus::success;
}

SecretStatus InMemorySecretStore::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (auto status = refusal(Operation::remove))
        return *status;
    return items_.erase(Key(service, account)) ? secretStatus::success : secretStatus::itemNotFound;
}

std::optional<std::string> InMemorySecretStore::errorMessage(SecretStatus status) {
    std::lock_guard lock(mutex_);
    auto found = messages_.find(status);
    if (found == messages_.end())
        return std::nullopt;
    return found->second;
}

void InMemorySecretStore::refuse(Operation operation, std::optional<SecretStatus> status) {
    std::lock_guard lock(mutex_);
    if (status) {
        refusals_[operation] = *status;
    } else {
        refusals_.erase(operation);
    }
}

void InMemorySecretStore::setMessage(SecretStatus status, std::string message) {
    std::lock_guard lock(mutex_);
    messages_[status] = std::move(message);
}

int InMemorySecretStore::calls(Operation operation) const {
    std::lock_guard lock(mutex_);
    auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

std::optional<std::vector<std::uint8_t>> InMemorySecretStore::item(std::string_view service,
                                                                   std::string_view account) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(Key(service, account));
    if (found == items_.end())
        return std::nullopt;
    return found->second;
}

void InMemorySecretStore::setItem(std::string_view service, std::string_view account,
                                  std::vector<std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    items_[Key(service, account)] = std::move(data);
}

}  // namespace quellmark::testing
