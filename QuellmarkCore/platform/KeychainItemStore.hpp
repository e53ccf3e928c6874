#pragma once
// One small secret kept as a keychain item named by a service and an account, with a memory of
// what was last read so that repeated reads do not ask the store again.
//
// Thread contract: any thread; one mutex makes `load` and `save` mutually exclusive, including the
// store calls inside them (they are short). Two instances for the same item do not share memory;
// the composition root makes one per item.

#include "QuellmarkCore/platform/SecretStore.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

/// A refusal of the secret store: the status code and the store's message for it, or
/// "Keychain error <status>" when it has none.
class KeychainError : public QuellmarkError {
  public:
    KeychainError(SecretStatus status, std::string message)
        : QuellmarkError(std::move(message)), status_(status) {}
    SecretStatus status() const noexcept { return status_; }

  private:
    SecretStatus status_;
};

class KeychainItemStore final {
  public:
    KeychainItemStore(std::string service, std::string account, std::shared_ptr<SecretStore> store);

    const std::string& service() const noexcept { return service_; }
    const std::string& account() const noexcept { return account_; }

    /// The stored bytes, or absent (no item, or the store refused). Never fails.
    std::optional<std::vector<std::uint8_t>> load();
    /// Present bytes replace or create the item; absent removes it. Throws `KeychainError`.
    void save(const std::optional<std::vector<std::uint8_t>>& data);

  private:
    [[noreturn]] void fail(SecretStatus status);

    std::string service_;
    std::string account_;
    std::shared_ptr<SecretStore> store_;
    std::mutex mutex_;
    // Outer optional: read yet? Inner: the item's bytes, or no item.
    std::optional<std::optional<std::vector<std::uint8_t>>> cached_;
};

}  // namespace quellmark
